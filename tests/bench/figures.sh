#!/usr/bin/env bash
# The figures of the README, measured side by side in one run each, every contender a whole
# process on the same one CPU (taskset -c $VELMO_BENCH_CPU, core 0 unless told), the
# contenders taking turns run by run, each figure the median of the per-run ratios with their
# spread:
#   - start-up with 1,000, 20,000 and 100,000 areas, against a plain C child doing the same
#     round trips;
#   - FILES.BBS look-up on three list shapes against wc -l, grep -ci and ripgrep;
#   - memory with the dialog open (peak, private, PSS) against dialog --form, both up at the
#     same time, and with 100,000 areas;
#   - the file dialog over 200,000 files to its first paint, against dialog --fselect;
#   - zlib's CRC-32 against libdeflate's over 1 GiB, in memory and read from a file;
#   - velmo-hatch hatching 1 GiB by copy to three links against cp and a CRC pass, its peak
#     memory, and the time per request of a 1,000-request spool.
# dialog and ripgrep (Debian packages) are installed here, for the figures only.
#   tests/bench/figures.sh [BUILD_DIR]
# Each part's last line is its figure; the summary at the end repeats them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$root/scripts/deps.sh"
if ! command -v dialog >/dev/null || ! command -v rg >/dev/null; then
  echo "Installing dialog and ripgrep (yardsticks of the figures)"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq dialog ripgrep >/dev/null
fi
"$root/scripts/build.sh" "$build" >/dev/null
build=$(cd "$build" && pwd)  # the parent runs its child from another directory
cmake --build "$build" --target area_list_bench memory_bench minimal_child files_bbs_bench \
  race_bench file_dialog_bench crc32_pass hatch_bench velmo velmo-host velmo-hatch >/dev/null

log=$(mktemp)
gib=$(mktemp)
trap 'rm -f "$log" "$gib"' EXIT
cpu=${VELMO_BENCH_CPU:-0}
echo "== start-up with the area list, one CPU"
for areas in 1000 20000 100000; do
  taskset -c "$cpu" "$build/area_list_bench" "$build/velmo-host" "$build/velmo" \
    "$build/minimal_child" "$areas" 15 | tee -a "$log"
done
echo "== FILES.BBS look-up"
taskset -c "$cpu" "$root/tests/bench/files_bbs.sh" "$build" | tee -a "$log"
echo "== memory"
# One CPU: the start-up's round trips with 100,000 areas are quick there on a busy machine.
taskset -c "$cpu" "$build/memory_bench" "$build/velmo-host" "$build/velmo" dialog 7 | tee -a "$log"
echo "== file dialog, 200,000 files, to the first paint"
taskset -c "$cpu" "$build/file_dialog_bench" --race 200000 7 | tee -a "$log"
echo "== CRC-32 over 1 GiB: zlib against libdeflate (none: the same passes without a CRC)"
taskset -c "$cpu" "$build/race_bench" 7 zlib -- "$build/crc32_pass" zlib --memory \
  ::: libdeflate -- "$build/crc32_pass" libdeflate --memory \
  ::: none -- "$build/crc32_pass" none --memory | tee -a "$log"
head -c 1073741824 /dev/urandom >"$gib"
taskset -c "$cpu" "$build/race_bench" 7 zlib-file -- "$build/crc32_pass" zlib "$gib" \
  ::: libdeflate-file -- "$build/crc32_pass" libdeflate "$gib" \
  ::: none-file -- "$build/crc32_pass" none "$gib" | tee -a "$log"
rm -f "$gib"
echo "== velmo-hatch: 1 GiB by copy to three links, one CPU"
taskset -c "$cpu" "$build/hatch_bench" --big "$build/velmo-hatch" "$build/crc32_pass" 1024 7 |
  tee -a "$log"
echo "== velmo-hatch: a spool of 1,000 small files to three links, one CPU"
taskset -c "$cpu" "$build/hatch_bench" --spool "$build/velmo-hatch" 1000 5 | tee -a "$log"
echo "== figures"
grep -E "ratio|per request|peak RSS" "$log"
