#!/usr/bin/env bash
# The figures of the README, measured side by side in one run each:
#   - start-up to the first paint with 20,000 areas, against a plain C child's round trips;
#   - FILES.BBS look-up against wc -l and grep;
#   - peak memory with the dialog open, against dialog --form.
#   tests/bench/figures.sh [BUILD_DIR]
# Each part's last line is its figure; the summary at the end repeats them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$root/scripts/deps.sh"
if ! command -v dialog >/dev/null; then
  echo "Installing dialog (the peak-memory yardstick)"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq dialog >/dev/null
fi
"$root/scripts/build.sh" "$build" >/dev/null
cmake --build "$build" --target area_list_bench memory_bench minimal_child files_bbs_bench \
  velmo velmo-host >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "== area list"
"$build/area_list_bench" "$build/velmo-host" "$build/velmo" "$build/minimal_child" 20000 7 | tee -a "$log"
echo "== FILES.BBS look-up"
"$root/tests/bench/files_bbs.sh" "$build" | tee -a "$log"
echo "== peak memory"
"$build/memory_bench" "$build/velmo-host" "$build/velmo" dialog | tee -a "$log"
echo "== figures"
grep -E "ratio" "$log"
