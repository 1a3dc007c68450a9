#!/usr/bin/env bash
# velmo-hatch against a node's configuration: a copy to three links (another zone, a hold
# flavour, a -w point that gets nothing), the run killed after every durable step in turn and
# run again (each link gets the file and its TIC exactly once, the area its file and entry
# once), a move killed the same way, the failures kept with their reason while the rest go
# on, and no line of output wider than 80 columns.
#   velmo_hatch_native_test.sh VELMO_HATCH
set -euo pipefail
hatch=$1
root=$(mktemp -d)
trap 'chmod -R u+w "$root" 2>/dev/null; rm -rf "$root"' EXIT
export LC_ALL=C.UTF-8
fail() { echo "FAIL: $*" >&2; exit 1; }
# The output with each message on one line again: velmo-hatch breaks a long message at a
# blank and indents its further lines by two blanks.
unwrapped() {
  awk '/^  /{sub(/^  /, " "); printf "%s", $0; next} NR > 1 {print ""} {printf "%s", $0}
       END {print ""}' "$@"
}

# A fresh node: areas, outbound, TIC outbound, a new file, the configuration.
fresh() {
  rm -rf "$root/node"
  mkdir -p "$root/node"/{files/soft,pass,out,tic,new}
  node=$root/node
  printf 'new release\n' >"$node/new/tools10.zip"
  printf 'old release\n' >"$node/files/soft/TOOLS09.ZIP"
  printf 'TOOLS09.ZIP  the old one\n' >"$node/files/soft/files.bbs"
  cat >"$node/config" <<CONFIG
Address 2:5020/52
Outbound $node/out
TicOutbound $node/tic
PassFileAreaDir $node/pass/
Link Alpha
Aka 2:5020/1
Password pw1
Link Beta
Aka 2:5020/2
FileEchoFlavour Hold
Link Gamma
Aka 1:100/3
Link Point
Aka 2:5020/52.7
FileArea SOFT $node/files/soft -d "Software" 2:5020/1 2:5020/2 1:100/3 2:5020/52.7 -w
FileArea PASSED Passthrough 2:5020/1
FileArea NODIR $node/files/nowhere 2:5020/1
CONFIG
  spool=$node/requests.jsonl
  out=$node/out.txt
  err=$node/err.txt
}
request() {  # area file type replaces
  printf '{"area":"%s","file":"%s","replaces":"%s","shortDesc":"Tools 1.0","longDesc":"line one\\nline two","type":"%s","noloc":false}\n' \
    "$1" "$2" "${4:-}" "$3" >>"$spool"
}
run() {
  local status=0
  "$hatch" --config "$node/config" --busy-wait 1 "$@" "$spool" >>"$out" 2>>"$err" || status=$?
  return $status
}
# Every line velmo-hatch wrote fits 80 columns.
check_width() {
  local wide
  wide=$(cat "$out" "$err" | awk 'length > 80' || true)
  [ -z "$wide" ] || fail "lines wider than 80 columns: $wide"
}
# The outbound after one request hatched to Alpha, Beta and Gamma: one flow file each, the
# file's absolute path and "^" with a TIC that exists and names the area and the link, once;
# no TIC besides, no busy flag, no work file or journal, the area's copy and entry once.
check_hatched() {
  local placed=$1 flow tic count
  for flow in "$node/out/139c0001.flo" "$node/out/139c0002.hlo" "$node/out.001/00640003.flo"; do
    [ -f "$flow" ] || fail "$2: no flow file $flow"
    [ "$(wc -l <"$flow")" -eq 2 ] || fail "$2: $flow holds $(wc -l <"$flow") lines: $(cat "$flow")"
    [ "$(sed -n 1p "$flow")" = "$placed" ] || fail "$2: $flow names $(sed -n 1p "$flow")"
    tic=$(sed -n 2p "$flow")
    [ "${tic:0:1}" = "^" ] || fail "$2: the TIC line of $flow has no ^: $tic"
    tic=${tic:1}
    [ -f "$tic" ] || fail "$2: $flow names a TIC that is not there: $tic"
    grep -q $'^Area SOFT\r$' "$tic" || fail "$2: $tic has no Area line"
  done
  grep -q $'^To 2:5020/1\r$' "$(sed -n 2p "$node/out/139c0001.flo" | cut -c2-)" ||
    fail "$2: Alpha's TIC is addressed elsewhere"
  grep -q $'^Pw pw1\r$' "$(sed -n 2p "$node/out/139c0001.flo" | cut -c2-)" ||
    fail "$2: Alpha's TIC has no password"
  count=$(find "$node/tic" -type f | wc -l)
  [ "$count" -eq 3 ] || fail "$2: $count files in the TIC outbound: $(ls -a "$node/tic")"
  [ ! -e "$node/out/00340034.pnt" ] || fail "$2: the -w point got the file"
  [ -z "$(find "$node" -name '*.bsy' -o -name '*.new' -o -name '*hatch-tmp*')" ] ||
    fail "$2: left behind: $(find "$node" -name '*.bsy' -o -name '*.new' -o -name '*hatch-tmp*')"
  [ -z "$(find "$node" -name 'requests.jsonl.work*')" ] || fail "$2: work files left"
  [ -f "$placed" ] || fail "$2: $placed missing"
  [ "$(cat "$placed")" = "new release" ] || fail "$2: $placed holds $(cat "$placed")"
  count=$(grep -ci '^tools10.zip' "$node/files/soft/files.bbs" || true)
  [ "$count" -eq 1 ] || fail "$2: $count entries of tools10.zip: $(cat "$node/files/soft/files.bbs")"
  ! grep -qi '^TOOLS09.ZIP' "$node/files/soft/files.bbs" || fail "$2: the replaced entry stays"
  [ ! -e "$node/files/soft/TOOLS09.ZIP" ] || fail "$2: the replaced file stays"
  [ ! -e "$spool.failed" ] || fail "$2: failures: $(cat "$spool.failed")"
}

# One copy, all in one run.
fresh
request SOFT "$node/new/tools10.zip" copy TOOLS09.ZIP
run || fail "the hatch failed: $(cat "$err")"
check_hatched "$node/files/soft/tools10.zip" "one run"
[ -f "$node/new/tools10.zip" ] || fail "a copy took the source away"
grep -qF "requests.jsonl:1: hatched SOFT <- $node/files/soft/tools10.zip (copy, 3 links)" \
  <(unwrapped "$out") ||
  fail "no line for the hatched request: $(cat "$out")"
grep -q "1 hatched, 0 failed" "$out" || fail "no count: $(cat "$out")"
check_width

# Nothing left to hatch: nothing to say (cron mails what a run prints).
: >"$out"
run || fail "an empty run: $(cat "$err")"
[ ! -s "$out" ] || fail "a run with nothing to hatch printed: $(cat "$out")"

# The TIC's texts in the run's code page; a wrong command line or configuration is exit 2
# with the place named, before anything is touched.
fresh
printf '{"area":"SOFT","file":"%s","replaces":"","shortDesc":"Привет","longDesc":"","type":"copy","noloc":false}\n' \
  "$node/new/tools10.zip" >"$spool"
run --codepage 866 || fail "code page 866: $(cat "$err")"
tic=$(sed -n 2p "$node/out/139c0001.flo" | cut -c2-)
grep -q "^Desc $(printf '\x8f\xe0\xa8\xa2\xa5\xe2')"$'\r$' "$tic" || fail "Desc not in code page 866"
fresh
request SOFT "$node/new/tools10.zip" copy
for bad in "--codepage 1252" "--busy-wait soon" "--no-such-option"; do
  status=0
  # shellcheck disable=SC2086
  "$hatch" --config "$node/config" $bad "$spool" >/dev/null 2>"$err" || status=$?
  [ "$status" -eq 2 ] || fail "$bad: exit code $status"
done
printf 'Address 2:5020/52\nFileArea SOFT %s 2:9999/9\n' "$node/files/soft" >"$node/bad-config"
status=0
"$hatch" --config "$node/bad-config" "$spool" >/dev/null 2>"$err" || status=$?
[ "$status" -eq 2 ] || fail "a bad configuration: exit code $status"
grep -q "$node/bad-config:2:" "$err" || fail "the configuration's fault not placed: $(cat "$err")"
[ -s "$spool" ] && [ -z "$(find "$node" -name 'requests.jsonl.work*')" ] ||
  fail "a bad configuration touched the spool"
check_width

# Killed after each durable step in turn, then run again.
for type in copy move; do
  step=1
  while :; do
    fresh
    request SOFT "$node/new/tools10.zip" "$type" TOOLS09.ZIP
    status=0
    VELMO_HATCH_KILL_AT=$step run || status=$?
    if [ "$status" -eq 0 ]; then
      break  # the run got through: every step has been a crash point
    fi
    [ "$status" -eq 137 ] || fail "$type, step $step: exit code $status: $(cat "$err")"
    run || fail "$type, after a kill at step $step: $(cat "$err")"
    check_hatched "$node/files/soft/tools10.zip" "$type killed at step $step"
    if [ "$type" = move ] && [ -e "$node/new/tools10.zip" ]; then
      fail "move killed at step $step: the source stays"
    fi
    check_width
    step=$((step + 1))
  done
  [ "$step" -gt 10 ] || fail "$type: only $((step - 1)) crash points for a hatch to three links"
done

# Runs at the same time on one spool and on sessions that go on meanwhile: every request
# hatched once, the links' busy flags taken in turn.
fresh
for n in 1 2 3 4 5 6; do
  printf 'file %s\n' "$n" >"$node/new/f$n.zip"
done
for n in 1 2 3; do request SOFT "$node/new/f$n.zip" copy; done
pids=()
for _ in 1 2 3; do
  "$hatch" --config "$node/config" --busy-wait 30 "$spool" >>"$out" 2>>"$err" &
  pids+=($!)
done
for n in 4 5 6; do request SOFT "$node/new/f$n.zip" copy; done
for pid in "${pids[@]}"; do wait "$pid" || fail "a concurrent run failed: $(cat "$err")"; done
run || fail "the last run: $(cat "$err")"
for flow in "$node/out/139c0001.flo" "$node/out/139c0002.hlo" "$node/out.001/00640003.flo"; do
  [ "$(grep -c '^/' "$flow")" -eq 6 ] || fail "concurrent runs: $flow: $(cat "$flow")"
  [ "$(sort "$flow" | uniq -d)" = "" ] || fail "concurrent runs: twice in $flow: $(cat "$flow")"
done
[ "$(find "$node/tic" -type f | wc -l)" -eq 18 ] || fail "concurrent runs: $(ls "$node/tic")"
[ "$(grep -c '^f[1-6].zip' "$node/files/soft/files.bbs")" -eq 6 ] ||
  fail "concurrent runs: $(cat "$node/files/soft/files.bbs")"
[ -z "$(find "$node" -name '*.bsy' -o -name 'requests.jsonl.work*')" ] ||
  fail "concurrent runs left $(find "$node" -name '*.bsy' -o -name 'requests.jsonl.work*')"
check_width

# Failures: each kept with its reason, nothing of it where the mailer looks, the rest go on.
fresh
printf 'ab\n' >"$node/new/gone.zip"
request NOPE "$node/new/tools10.zip" copy
request SOFT "$node/new/missing.zip" copy
printf '%s\n' '{"area":"SOFT","file":"/srv/two\nlines.zip","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false}' >>"$spool"
printf 'no request at all\n' >>"$spool"
request NODIR "$node/new/tools10.zip" copy
request SOFT "$node/new/tools10.zip" copy TOOLS09.ZIP
status=0
run || status=$?
[ "$status" -eq 1 ] || fail "with failures: exit code $status"
check_width
[ "$(wc -l <"$spool.failed")" -eq 5 ] || fail "failed entries: $(cat "$spool.failed")"
for reason in "the area NOPE is not in the configuration" "is gone since the dialog" \
  "holds a line end" "not a request line" "files/nowhere/: No such file or directory"; do
  grep -q "$reason" "$spool.failed" || fail "no failure \"$reason\": $(cat "$spool.failed")"
  grep -q "$reason" <(unwrapped "$err") || fail "not told: \"$reason\": $(cat "$err")"
done
for n in 1 2 3 4 5; do
  grep -q "requests.jsonl:$n: failed: " "$err" || fail "line $n not named: $(cat "$err")"
done
grep -q "requests.jsonl:6: hatched" "$out" || fail "the good request did not go on"
mode=$(stat -c %a "$spool.failed")
[ "$mode" = 600 ] || fail "the failed file is $mode"
grep -q "1 hatched, 5 failed" "$err" || fail "no count: $(cat "$err")"

# A write that fails halfway (a file size limit standing in for a full disk): the request
# fails with the reason, no temporary copy, TIC or flow line stays, and it can go again.
fresh
head -c 65536 /dev/zero >"$node/new/big.zip"
request SOFT "$node/new/big.zip" copy
status=0
(ulimit -f 16 && run) || status=$?
[ "$status" -eq 1 ] || fail "size limit: exit code $status: $(cat "$err")"
grep -q "File too large" "$spool.failed" || fail "size limit: $(cat "$spool.failed" 2>/dev/null)"
[ "$(ls -A "$node/files/soft")" = "$(printf 'TOOLS09.ZIP\nfiles.bbs')" ] ||
  fail "size limit: the area holds $(ls -A "$node/files/soft")"
[ -z "$(ls -A "$node/tic")" ] && [ -z "$(ls -A "$node/out")" ] || fail "size limit: outbound"
"$hatch" --requeue "$spool" >>"$out" 2>>"$err" || fail "requeue: $(cat "$err")"
run || fail "after the size limit: $(cat "$err")"
[ "$(stat -c %s "$node/files/soft/big.zip")" -eq 65536 ] || fail "size limit: not hatched again"

# A link whose busy flag stays: the request fails before any link has it queued, its TICs
# are taken back, and --requeue puts it back once the mailer is done.
fresh
printf '4242\n' >"$node/out/139c0002.bsy"
request SOFT "$node/new/tools10.zip" copy TOOLS09.ZIP
status=0
run || status=$?
[ "$status" -eq 1 ] || fail "busy link: exit code $status"
grep -q "2:5020/2 stayed busy" "$spool.failed" || fail "busy link: $(cat "$spool.failed")"
[ -z "$(ls "$node/tic")" ] || fail "busy link: TICs left: $(ls "$node/tic")"
[ -z "$(find "$node/out" "$node/out.001" -name '*lo' 2>/dev/null)" ] ||
  fail "busy link: a flow line went out"
[ "$(cat "$node/out/139c0002.bsy")" = 4242 ] || fail "the mailer's flag was touched"
rm "$node/out/139c0002.bsy"
"$hatch" --requeue "$spool" >>"$out" 2>>"$err" || fail "requeue: $(cat "$err")"
[ ! -e "$spool.failed" ] || fail "requeue left $(cat "$spool.failed")"
run || fail "after the requeue: $(cat "$err")"
check_hatched "$node/files/soft/tools10.zip" "requeued"

# A link whose flow file cannot be written after others were queued (a link planted at its
# name): the request is kept as maybe hatched, not requeued, the links queued keep their TICs,
# and the failed link's TIC goes.
fresh
ln -s "$node/new/tools10.zip" "$node/out/139c0002.hlo"
request SOFT "$node/new/tools10.zip" copy TOOLS09.ZIP
status=0
run || status=$?
[ "$status" -eq 1 ] || fail "planted flow file: exit code $status"
grep -q '"maybeHatched":true' "$spool.failed" || fail "planted flow file: $(cat "$spool.failed")"
grep -q "parts of it went out" <(unwrapped "$err") || fail "planted flow file: $(cat "$err")"
[ "$(find "$node/tic" -type f | wc -l)" -eq 2 ] || fail "planted flow file: $(ls "$node/tic")"
for flow in "$node/out/139c0001.flo" "$node/out.001/00640003.flo"; do
  [ -f "$(sed -n 2p "$flow" | cut -c2-)" ] || fail "planted flow file: $flow lost its TIC"
done
[ "$(cat "$node/new/tools10.zip")" = "new release" ] || fail "written through the planted link"
"$hatch" --requeue "$spool" >>"$out" 2>>"$err" || true
[ ! -s "$spool" ] || fail "a request that went out partly was requeued"

# SIGTERM while waiting for the mailer's flag: the run stops at once, nothing is failed, and
# the next run goes on with the request.
fresh
printf '4242\n' >"$node/out/139c0002.bsy"
request SOFT "$node/new/tools10.zip" copy TOOLS09.ZIP
"$hatch" --config "$node/config" --busy-wait 60 "$spool" >>"$out" 2>>"$err" &
pid=$!
for _ in $(seq 100); do
  [ -z "$(ls "$node/tic")" ] || break
  sleep 0.05
done
sleep 0.3
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "SIGTERM: exit code $status: $(cat "$err")"
grep -q "stopped by SIGTERM" "$err" || fail "SIGTERM: not told: $(cat "$err")"
[ ! -e "$spool.failed" ] || fail "SIGTERM: a failure was kept: $(cat "$spool.failed")"
[ -z "$(find "$node/out" -name '*lo')" ] || fail "SIGTERM: a flow line went out"
rm "$node/out/139c0002.bsy"
run || fail "after SIGTERM: $(cat "$err")"
check_hatched "$node/files/soft/tools10.zip" "after SIGTERM"

# A stale busy flag of a killed velmo-hatch is cleared; passthrough goes to PassFileAreaDir.
fresh
sh -c 'exit 0' &
dead=$!
wait "$dead"
printf '%s velmo-hatch\n' "$dead" >"$node/out/139c0001.bsy"
request PASSED "$node/new/tools10.zip" move
run || fail "passthrough: $(cat "$err")"
[ -f "$node/pass/tools10.zip" ] && [ ! -e "$node/new/tools10.zip" ] || fail "passthrough move"
[ "$(sed -n 1p "$node/out/139c0001.flo")" = "$node/pass/tools10.zip" ] || fail "passthrough flow"
[ ! -e "$node/out/139c0001.bsy" ] || fail "the stale flag stays"
grep -q "^tools10.zip" "$node/files/soft/files.bbs" && fail "passthrough listed in an area"

# --dry-run says what would happen and changes nothing.
fresh
request SOFT "$node/new/tools10.zip" copy TOOLS09.ZIP
: >"$out"
: >"$err"
snapshot() { find "$node" ! -name out.txt ! -name err.txt -printf '%p %s %m %T@\n' | sort; }
before=$(snapshot)
run --dry-run || fail "dry run: $(cat "$err")"
[ "$before" = "$(snapshot)" ] || fail "the dry run changed the node: $(diff <(echo "$before") <(snapshot))"
grep -qF "copy $node/new/tools10.zip to $node/files/soft/tools10.zip" <(tr -s ' \n' '  ' <"$out") ||
  fail "dry run: $(cat "$out")"
grep -q "139c0002.hlo" <(unwrapped "$out") || fail "dry run names no flow file: $(cat "$out")"
check_width

echo "velmo-hatch: hatched once to three links through every crash point; failures kept"
