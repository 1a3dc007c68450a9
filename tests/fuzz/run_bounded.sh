#!/usr/bin/env bash
# Builds every libFuzzer target of tests/fuzz (each *_fuzz.cpp) with clang in a build of its
# own and runs each for a bounded time from its committed seeds in tests/fuzz/corpus/<target>/,
# printing the inputs it ran, their rate and the coverage reached. Fails when a target crashes
# (the input is kept under <build>/fuzz-artifacts/). Skips, successfully, where clang or its
# libFuzzer runtime is missing.
# The controls target, whose inputs each drive a whole window system and whose coverage still
# grows after a minute, runs three times as long.
#   tests/fuzz/run_bounded.sh [SECONDS_PER_TARGET]     (default 20)
# Environment: VELMO_FUZZ_BUILD (default <repo>/build-fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-20}
build=${VELMO_FUZZ_BUILD:-$root/build-fuzz}

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz: clang not found, skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
  > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
     2> "$probe/log"; then
  echo "fuzz: clang cannot build libFuzzer programs here (libclang-rt missing?), skipped"
  exit 0
fi

targets=()
for src in "$here"/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_FUZZ=ON > "$probe/log" 2>&1 ||
    { cat "$probe/log"; exit 1; }
fi
cmake --build "$build" --target "${targets[@]}" > "$probe/log" 2>&1 ||
  { cat "$probe/log"; exit 1; }

slow_targets=" controls_fuzz "
failed=()
for target in "${targets[@]}"; do
  time_for=$seconds
  [[ $slow_targets != *" $target "* ]] || time_for=$((seconds * 3))
  seeds="$here/corpus/$target"
  found="$build/fuzz-corpus/$target"  # new inputs land here; the seeds stay as committed
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$seeds" "$found" "$artifacts"
  echo "== $target: ${time_for} s"
  if "$build/$target" -max_total_time="$time_for" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$found" "$seeds" \
       > "$build/$target.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/$target.log" || true
    # The coverage the run reached: libFuzzer's edges (cov) and features (ft).
    sed -nE 's/^#[0-9]+[[:space:]]+DONE[[:space:]]+(cov: [0-9]+ ft: [0-9]+).*/\1/p' \
      "$build/$target.log" | tail -1
  else
    echo "$target FAILED; the last of its log ($build/$target.log):"
    tail -40 "$build/$target.log"
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: crashes in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran without a crash"
