#!/usr/bin/env bash
# FILES.BBS look-up against the plain tools, every contender a whole process: for each of
# four list shapes a list of about MEGABYTES MB is generated (name, size, date, description,
# indented continuation lines, CR LF line ends) with NAME near its end, and the look-up
# (files_bbs_bench LIST NAME: one reader, one find) runs in turn with `wc -l`,
# `grep -ci '^NAME '`, ripgrep's `rg -ci '^NAME '`, a bare loop of 8192-byte reads and the same
# reads with every piece's line feeds counted (the floor of any scan through that buffer), run
# by run. Each "ratio" line is the median of the per-run ratios look-up/other, with their
# spread; the "floor" lines give the same ratios for the counting reads alone (a second race
# of count8k, wc and ripgrep), the least any look-up through that buffer can take. Run it
# under `taskset -c N` to keep every contender on one core.
# The shapes: "varied" (names over 36 first characters), "onekind" (every name shares its
# first 8 characters with NAME), "sameletter" (every name starts with NAME's first letter)
# and "nodediff" (NODEDIFF.123 sought among names that differ from it only in their digits,
# like an area of nodelist differences). NAME is TARGET99.ZIP but for nodediff.
#   tests/bench/files_bbs.sh [BUILD_DIR] [MEGABYTES] [RUNS] [SHAPE...]
# ripgrep comes from Debian's `ripgrep` package, which this script installs when it is
# missing and it may (root, or sudo); without it the ripgrep figure is left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
megabytes=${2:-200}
runs=${3:-11}
shift 3 2>/dev/null || shift $#
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(varied onekind sameletter nodediff)
export LC_ALL=C  # byte semantics for every tool, as the reader has

if ! command -v rg >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
    echo "Installing ripgrep (a contender of the look-up figure)"
    { "${sudo_cmd[@]}" apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq ripgrep; } \
      >/dev/null 2>&1 || echo "ripgrep could not be installed; its figure is left out"
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
fi
cmake --build "$build" --target files_bbs_bench race_bench > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
bench="$build/files_bbs_bench"
race="$build/race_bench"

for shape in "${shapes[@]}"; do
  name=TARGET99.ZIP
  [ "$shape" != nodediff ] || name=NODEDIFF.123
  pattern="^${name//./\\.} "
  list="$work/FILES.BBS"
  "$bench" --generate "$list" "$megabytes" "$name" "$shape"
  # Written out before any run, so that no contender shares its time with the write-back.
  sync "$list"
  echo "-- shape $shape: $(stat -c %s "$list") bytes, $(wc -l < "$list") lines"
  "$bench" "$list" "$name" >/dev/null || { echo "the look-up did not find $name" >&2; exit 1; }
  [ "$(grep -ci "$pattern" "$list")" -ge 1 ] || { echo "grep did not find $name" >&2; exit 1; }
  contenders=(lookup -- "$bench" "$list" "$name"
    ::: wc -- wc -l "$list"
    ::: grep -- grep -ci "$pattern" "$list")
  if command -v rg >/dev/null; then
    contenders+=(::: rg -- rg -ci "$pattern" "$list")
  fi
  contenders+=(::: read8k -- "$bench" --read "$list" ::: count8k -- "$bench" --count "$list")
  "$race" "$runs" "${contenders[@]}" | sed "s/^ratio /ratio $shape /"
  # The floor against the same tools: what the counting reads alone take, as a ratio of the
  # same kind. A look-up through the 8192-byte buffer cannot come in below it.
  floor=(count8k -- "$bench" --count "$list" ::: wc -- wc -l "$list")
  if command -v rg >/dev/null; then
    floor+=(::: rg -- rg -ci "$pattern" "$list")
  fi
  "$race" "$runs" "${floor[@]}" | grep '^ratio ' | sed "s/^ratio /ratio $shape floor /"
  rm -f "$list"
done
