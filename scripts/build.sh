#!/usr/bin/env bash
# Configures and builds a tree: scripts/build.sh [BUILD_DIR] [cmake options...] [-- targets...]
# A new tree is configured with the options; an existing one is configured again whenever the
# options differ from those it was last given, so that -DVELMO_WERROR=ON (say) always holds.
# Targets after "--" are built instead of everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
stamp="$dir/.velmo-build-options"
wanted=$(printf '%s\n' "${options[@]+"${options[@]}"}")
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${options[@]+"${options[@]}"}" >/dev/null
  printf '%s' "$wanted" >"$stamp"
elif [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  cmake -S "$root" -B "$dir" "${options[@]+"${options[@]}"}" >/dev/null
  printf '%s' "$wanted" >"$stamp"
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" --target "${targets[@]}" -- -k 0
else
  cmake --build "$dir" -- -k 0
fi
