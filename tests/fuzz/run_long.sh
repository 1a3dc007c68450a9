#!/usr/bin/env bash
# The fuzz targets for longer: as run_bounded.sh, ten minutes per target unless told.
#   tests/fuzz/run_long.sh [SECONDS_PER_TARGET]
set -euo pipefail
exec "$(dirname "$0")/run_bounded.sh" "${1:-600}"
