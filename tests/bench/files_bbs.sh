#!/usr/bin/env bash
# FILES.BBS lookup against the plain tools: generates a list of about 200 MB (name, size,
# date, description, indented continuation lines, CR LF line ends), looks up a name near its
# end with the reader, and prints the median times of the lookup, of `wc -l` and of
# `grep -ci '^NAME '` on the same file, with the ratios lookup/wc and lookup/grep last.
#   tests/bench/files_bbs.sh [BUILD_DIR] [MEGABYTES] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
megabytes=${2:-200}
runs=${3:-7}
name=TARGET99.ZIP
export LC_ALL=C  # byte semantics for every tool, as the reader has

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
fi
cmake --build "$build" --target files_bbs_bench > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
bench="$build/files_bbs_bench"
list="$work/FILES.BBS"
"$bench" --generate "$list" "$megabytes" "$name"
echo "list: $(stat -c %s "$list") bytes, $(wc -l < "$list") lines"
cat "$list" > /dev/null  # from the page cache from here on, for every contender

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }

# Milliseconds of each of $runs runs of the command, one per line.
timeRuns() {
  local i start stop
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    stop=$(date +%s%N)
    echo "$(( (stop - start) / 1000 ))" | awk '{ printf "%.3f\n", $1 / 1000 }'
  done
}

found=$(grep -ci "^$name " "$list")
[ "$found" -ge 1 ] || { echo "the name is missing from the list" >&2; exit 1; }

lookupOutput=$("$bench" "$list" "$name" "$runs")
echo "$lookupOutput" | head -1
lookup=$(echo "$lookupOutput" | sed -n 's/^lookup median \([0-9.]*\) ms.*/\1/p')
wcTime=$(timeRuns wc -l "$list" | median)
grepTime=$(timeRuns grep -ci "^$name " "$list" | median)

printf 'lookup            median %8.2f ms\n' "$lookup"
printf 'wc -l             median %8.2f ms\n' "$wcTime"
printf "grep -ci '^NAME ' median %8.2f ms\n" "$grepTime"
awk -v l="$lookup" -v w="$wcTime" -v g="$grepTime" \
  'BEGIN { printf "ratios: lookup/wc %.2f, lookup/grep %.2f\n", l / w, l / g }'
