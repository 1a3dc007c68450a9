#!/usr/bin/env bash
# The documented pipeline, velmo-host --out SPOOL then velmo-hatch --command PROGRAM SPOOL,
# hatches every confirmed request exactly once: over several sessions and runs, with sessions
# and runs at the same time, and after a run was killed between two requests or while one was
# being hatched.
#   velmo_hatch_pipeline_test.sh VELMO_HATCH VELMO_HOST FAKE_CHILD
set -euo pipefail
hatch=$1
host=$2
fake=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export LC_ALL=C
fail() { echo "FAIL: $*" >&2; exit 1; }

# A hatch command that notes "AREA FILE" per call; with SLOW set it takes a moment, so that
# runs overlap; with CRASH_ON set to a file name it kills the whole run (its process group)
# after noting that call, as if the machine went down while it worked.
cat >"$root/fake-hatch" <<'FAKE'
#!/usr/bin/env bash
area=$2 file=$4
printf '%s %s\n' "$area" "$file" >>"$CALLS"
[ -z "${SLOW:-}" ] || sleep 0.05
if [ -n "${CRASH_ON:-}" ] && [ "$file" = "$CRASH_ON" ]; then kill -KILL 0; fi
exit 0
FAKE
chmod +x "$root/fake-hatch"

# The fake program's script for one session that confirms one request per name given:
# settings, an empty area list, the end of the dialog, the requests, the end.
hex() { od -An -v -tx1 | tr -s ' \n' '  '; }
field() {
  printf '%s' "$1" | hex
  local pad=$(($2 - ${#1}))
  for ((i = 0; i < pad; i++)); do printf ' 00'; done
}
session_script() {
  printf 'send 01\nrecv 19\nsend 02\nrecv 5\nsend 07\n'
  local file
  for file in "$@"; do
    printf 'send 01 55 0e 00 00 %s %s %s %s %s 02\nrecv 1\n' \
      "$(field AREA 80)" "$(field "$file" 260)" "$(field '' 256)" "$(field '' 1024)" "$(field '' 2048)"
  done
  printf 'send 02\nclose\nexit 0\n'
}
# One velmo-host session appending to $spool.
session() {
  local name=$1
  shift
  session_script "$@" >"$root/$name.script"
  VELMO_FAKE_SCRIPT="$root/$name.script" "$host" --out "$spool" -- "$fake" {read} {write} \
    >/dev/null 2>"$root/$name.err" || fail "session $name: $(cat "$root/$name.err")"
}
# One run in a process group of its own (a crash kills only that group).
hatch_run() {
  setsid -w "$hatch" --command "$root/fake-hatch" "$spool" >/dev/null 2>>"$root/hatch.err" || true
}
# Every name in $@ hatched once and nothing else, in any order.
expect_calls() {
  local expected actual
  expected=$(for f in "$@"; do echo "AREA $f"; done | sort)
  actual=$(sort "$CALLS" 2>/dev/null || true)
  [ "$actual" = "$expected" ] || fail "$1...: hatched
$actual
expected
$expected"
}
fresh() {
  rm -rf "$root/case"
  mkdir "$root/case"
  spool=$root/case/requests.jsonl
  export CALLS=$root/case/calls
}

# Two sessions, a run after each: the first session's request is not hatched again.
fresh
session one NEW1.ZIP
hatch_run
session two NEW2.ZIP
hatch_run
hatch_run
expect_calls NEW1.ZIP NEW2.ZIP
[ ! -e "$spool.failed" ] || fail "failures: $(cat "$spool.failed")"

# Runs at the same time, on requests waiting and on a session that goes on
# meanwhile, then one run to finish.
fresh
export SLOW=1
session a A1.ZIP A2.ZIP A3.ZIP A4.ZIP
session b B1.ZIP B2.ZIP B3.ZIP B4.ZIP &
hatch_run &
hatch_run &
hatch_run &
wait
hatch_run
unset SLOW
expect_calls A1.ZIP A2.ZIP A3.ZIP A4.ZIP B1.ZIP B2.ZIP B3.ZIP B4.ZIP
[ ! -e "$spool.failed" ] || fail "failures: $(cat "$spool.failed")"

# A run killed between two requests (right after the first was recorded done): the next run
# goes on with the second.
fresh
session c C1.ZIP C2.ZIP C3.ZIP
VELMO_HATCH_KILL_AT=2 hatch_run
expect_calls C1.ZIP
hatch_run
expect_calls C1.ZIP C2.ZIP C3.ZIP
[ ! -e "$spool.failed" ] || fail "failures: $(cat "$spool.failed")"

# A run killed while a request was being hatched: it is not hatched again but kept, with the
# reason, for the operator; the rest go on. More sessions meanwhile are hatched in turn.
fresh
session d D1.ZIP D2.ZIP D3.ZIP
CRASH_ON=D2.ZIP hatch_run
expect_calls D1.ZIP D2.ZIP
session e E1.ZIP
hatch_run
hatch_run
expect_calls D1.ZIP D2.ZIP D3.ZIP E1.ZIP
[ "$(jq -r '.file + " " + .failure' "$spool.failed")" = \
  "D2.ZIP interrupted while being hatched: it may have been hatched; check before hatching it again" ] ||
  fail "the interrupted request was not kept: $(cat "$spool.failed" 2>/dev/null)"
leftovers=$(cd "$root/case" && echo requests.jsonl.work*)
[ "$leftovers" = 'requests.jsonl.work*' ] || fail "work files left: $leftovers"

echo "pipeline: every request hatched once, over repeated, concurrent and killed runs"
