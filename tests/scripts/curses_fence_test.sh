#!/usr/bin/env bash
# Curses stays inside the terminal driver: with the very compile command of each source file
# of the program and velmo-host (from the build tree's compile_commands.json), a file that
# includes <curses.h> fails to build everywhere but in the driver, and one that includes
# <term.h> everywhere but in the driver and the terminal-description look-up.
# Usage: curses_fence_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
root=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmo-curses-fence.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

printf '#include <curses.h>\nint probe() { return OK; }\n' >"$scratch/curses_probe.cpp"
printf '#include <term.h>\nint probe() { return setupterm(nullptr, 1, nullptr); }\n' \
  >"$scratch/term_probe.cpp"

# The compile command of FILE with the probe in place of the source, checked only, and
# nothing written into the build tree (no object, no dependency file).
compiles() {
  local command=$1 probe=$2
  local -a words kept=()
  eval "words=($command)"
  local i=0
  while [ $i -lt ${#words[@]} ]; do
    case ${words[$i]} in
      -o | -c | -MT | -MF) i=$((i + 2)); continue ;;
      -MD | -MMD) i=$((i + 1)); continue ;;
    esac
    kept+=("${words[$i]}")
    i=$((i + 1))
  done
  "${kept[@]}" -fsyntax-only "$probe" >"$scratch/out" 2>&1
}

failures=0
checked=0
while IFS=$'\t' read -r file command; do
  rel=${file#"$root"/}
  case $rel in
    platform/* | support/* | link/* | dialog/* | run/* | host/*) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  curses_allowed=no
  term_allowed=no
  case $rel in
    platform/term/ncurses_display.cpp | platform/term/signal_hand_back.cpp | \
      platform/term/terminal_input.cpp | platform/term/terminal_output.cpp)
      curses_allowed=yes; term_allowed=yes ;;
    platform/term/terminfo_check.cpp | platform/term/hand_back.cpp) term_allowed=yes ;;
  esac
  for header in curses term; do
    allowed_var=${header}_allowed
    if compiles "$command" "$scratch/${header}_probe.cpp"; then
      result=yes
    else
      result=no
      if [ "${!allowed_var}" = no ] && ! grep -q 'forbidden/' "$scratch/out"; then
        echo "FAIL: $rel: <$header.h> refused, but not by the fence:"; cat "$scratch/out"
        failures=$((failures + 1))
        continue
      fi
    fi
    if [ "$result" != "${!allowed_var}" ]; then
      echo "FAIL: $rel: <$header.h> builds: $result, should: ${!allowed_var}"
      failures=$((failures + 1))
    fi
  done
done < <(jq -r '.[] | [.file, .command] | @tsv' "$build/compile_commands.json")

if [ "$checked" -eq 0 ]; then
  echo "FAIL: no source file of the program found in $build/compile_commands.json"; exit 1
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok: $checked source files, curses only in the driver"
