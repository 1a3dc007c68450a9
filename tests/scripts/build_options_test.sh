#!/usr/bin/env bash
# scripts/build.sh applies its options to a tree that already exists: a tree configured
# without VELMO_WERROR gets it, and its compile commands then carry -Werror. Only one small
# library is built each time.
set -euo pipefail
root=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmo-build-options.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"

cache() { grep -E '^VELMO_WERROR:BOOL=' "$tree/CMakeCache.txt" || true; }
werror() { ninja -C "$tree" -t commands velmo_support | grep -c -- '-Werror' || true; }

"$root/scripts/build.sh" "$tree" -- velmo_support >/dev/null
if [ "$(cache)" != "VELMO_WERROR:BOOL=OFF" ] || [ "$(werror)" != 0 ]; then
  echo "FAIL: a new tree without options should build without -Werror: $(cache)"; exit 1
fi

"$root/scripts/build.sh" "$tree" -DVELMO_WERROR=ON -- velmo_support >/dev/null
if [ "$(cache)" != "VELMO_WERROR:BOOL=ON" ]; then
  echo "FAIL: the option was not applied to the existing tree: $(cache)"; exit 1
fi
if [ "$(werror)" = 0 ]; then
  echo "FAIL: the existing tree compiles without -Werror after -DVELMO_WERROR=ON"; exit 1
fi

# The same options again leave the tree's configuration alone.
before=$(stat -c %Y "$tree/CMakeCache.txt")
sleep 1
"$root/scripts/build.sh" "$tree" -DVELMO_WERROR=ON -- velmo_support >/dev/null
if [ "$(stat -c %Y "$tree/CMakeCache.txt")" != "$before" ]; then
  echo "FAIL: the tree was configured again though its options had not changed"; exit 1
fi
echo "ok"
