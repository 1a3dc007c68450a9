#!/usr/bin/env bash
# cmake --install puts the programs in bin/ and their manual pages in share/man/man1, and the
# installed velmo-host finds the installed velmo beside it.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in velmo velmo-host velmo-hatch; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
for page in velmo velmo-host velmo-hatch; do
  file="$prefix/share/man/man1/$page.1"
  [ -f "$file" ] || fail "share/man/man1/$page.1 missing"
  grep -q '^\.TH ' "$file" || fail "$page.1 has no title line"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
    grep -q "^\.SH \"\?$section\"\?" "$file" || fail "$page.1 lacks the $section section"
  done
  if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$file" 2>&1 || true)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
done

"$prefix/bin/velmo-host" --help >/dev/null || fail "the installed velmo-host does not run"
"$prefix/bin/velmo-hatch" --help >/dev/null || fail "the installed velmo-hatch does not run"
# Without a terminal (a new session has none) the installed velmo, found beside velmo-host,
# cannot open its window system: a fatal stop, passed on as the host's exit code.
status=0
errors=$(setsid -w "$prefix/bin/velmo-host" --area "A=$prefix/" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" -eq 255 ] || fail "velmo-host with the installed velmo ended with $status: $errors"
grep -q "ABNORMAL TERMINATION" <<<"$errors" || fail "no fatal stop from the installed velmo: $errors"
echo "install: programs and manual pages in place"
