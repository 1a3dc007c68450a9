#!/usr/bin/env bash
# velmo-hatch --command: every request reaches the hatch command with each value as one
# argument (blanks, quotes, $(...), line feeds intact), failures are kept with their reason
# and the command's last line of errors, order holds, each request is told in a line of its
# own and counted, and the spool is used up.
#   velmo_hatch_command_test.sh VELMO_HATCH
set -euo pipefail
hatch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A hatch command that records its arguments (NUL-separated, one record per call) and the
# long description it was handed; it refuses the area FAIL.
cat >"$work/fake-hatch" <<'FAKE'
#!/usr/bin/env bash
log=$(dirname "$0")/calls
{
  for a in "$@"; do printf '%s\0' "$a"; done
  printf '\n'
} >>"$log"
prev=
for a in "$@"; do
  if [ "$prev" = --long-desc-file ]; then cat "$a" >>"$(dirname "$0")/long"; printf '|' >>"$(dirname "$0")/long"; fi
  prev=$a
done
if [ "$2" = FAIL ]; then
  echo "tick-hatch: starting" >&2
  echo "tick-hatch: area FAIL is closed" >&2
  exit 1
fi
FAKE
chmod +x "$work/fake-hatch"

cat >"$work/req.jsonl" <<'JSON'
{"area":"ALPHA","file":"/srv/a b.zip","replaces":"OLD.ZIP \"X Y.ZIP\"","shortDesc":"it's $(touch pwned) `x`","longDesc":"line one\nline two","type":"copy","noloc":true}
{"area":"FAIL","file":"/srv/f.zip","replaces":"","shortDesc":"","longDesc":"","type":"move","noloc":false}
{"area":"BETA","file":"/srv/ü.zip","replaces":"","shortDesc":"Grüße","longDesc":"","type":"normal","noloc":false}
{"area":"GAMMA","file":"/srv/caf\ufffd.zip","replaces":"a\ufffd\\","shortDesc":"","longDesc":"","type":"copy","noloc":false,"fileHex":"2f7372762f636166e92e7a6970","replacesHex":"61ff5c"}
JSON

fail() { echo "FAIL: $*" >&2; exit 1; }
# The output with each message on one line again: velmo-hatch breaks a long message at a
# blank and indents its further lines by two blanks.
unwrapped() {
  awk '/^  /{sub(/^  /, " "); printf "%s", $0; next} NR > 1 {print ""} {printf "%s", $0}
       END {print ""}' "$@"
}

# A dry run names each call it would make and runs none.
(cd "$work" && "$hatch" --dry-run --command "$work/fake-hatch" "$work/req.jsonl" >"$work/dry") ||
  fail "dry run failed"
[ ! -e "$work/calls" ] || fail "the dry run called the hatch command"
grep -qF "run $work/fake-hatch --area FAIL --file /srv/f.zip --type move" <(tr -s ' \n' '  ' <"$work/dry") ||
  fail "the dry run does not name the call: $(cat "$work/dry")"
grep -q "4 requests would be hatched; nothing was changed" <(unwrapped "$work/dry") ||
  fail "dry run count: $(cat "$work/dry")"

status=0
(cd "$work" && "$hatch" --command "$work/fake-hatch" "$work/req.jsonl" >"$work/out" 2>"$work/err") ||
  status=$?
[ "$status" -eq 1 ] || fail "exit code $status, expected 1 (one request failed)"
[ ! -e "$work/pwned" ] || fail "a description was run as a command"
grep -q 'req.jsonl:2: failed: the hatch command ended with exit code 1: tick-hatch: area FAIL' \
  <(unwrapped "$work/err") ||
  fail "no report of the failed line: $(cat "$work/err")"
for n in 1 3 4; do
  grep -q "req.jsonl:$n: hatched" <(unwrapped "$work/out") || fail "line $n not told: $(cat "$work/out")"
done
grep -q "3 hatched, 1 failed" "$work/err" || fail "no count: $(cat "$work/err")"
wide=$(awk 'length > 80' "$work/out" "$work/err")
[ -z "$wide" ] || fail "lines wider than 80 columns: $wide"
[ "$(wc -l <"$work/req.jsonl.failed")" -eq 1 ] || fail "failed file should hold one line"
[ "$(jq -c . "$work/req.jsonl.failed")" = '{"area":"FAIL","file":"/srv/f.zip","replaces":"","shortDesc":"","longDesc":"","type":"move","noloc":false,"failure":"the hatch command ended with exit code 1: tick-hatch: area FAIL is closed"}' ] ||
  fail "the failed request was not kept with its reason: $(cat "$work/req.jsonl.failed")"
# The spool was taken and its work file finished: nothing is left to hatch again.
[ ! -e "$work/req.jsonl" ] || fail "the spool is still there"
leftovers=$(cd "$work" && echo req.jsonl.work.*)
[ "$leftovers" = 'req.jsonl.work.*' ] || fail "work files left: $leftovers"

# Each argument on a line of its own; the temporary file's name is left out.
expected='--area
ALPHA
--file
/srv/a b.zip
--type
copy
--replaces
OLD.ZIP "X Y.ZIP"
--desc
it'"'"'s $(touch pwned) `x`
--long-desc-file
--noloc'
first=$(sed -n 1p "$work/calls" | tr '\0' '\n' | sed '12d')
[ "$first" = "$expected" ] || fail "first call's arguments differ: $first"
[ "$(cat "$work/long")" = "line one
line two|" ] || fail "long description differs: $(cat "$work/long")"

second=$(sed -n 2p "$work/calls" | tr '\0' ' ')
[ "$second" = "--area FAIL --file /srv/f.zip --type move " ] || fail "second call: $second"
third=$(sed -n 3p "$work/calls" | tr '\0' ' ')
[ "$third" = "--area BETA --file /srv/ü.zip --type normal --desc Grüße " ] || fail "third call: $third"
# A name that is not UTF-8 reaches the command byte for byte, from its hexadecimal field.
fourth=$(sed -n 4p "$work/calls" | od -An -tx1 | tr -d ' \n')
wanted=$(printf -- '--area\0GAMMA\0--file\0/srv/caf\xe9.zip\0--type\0copy\0--replaces\0a\xff\\\0\n' | od -An -tx1 | tr -d ' \n')
[ "$fourth" = "$wanted" ] || fail "fourth call's bytes: $fourth, wanted $wanted"
# A report that cannot be written (standard output on a full disk) does not end in success.
printf '%s\n' '{"area":"ALPHA","file":"/srv/x.zip","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false}' >"$work/req.jsonl"
status=0
"$hatch" --command "$work/fake-hatch" "$work/req.jsonl" >/dev/full 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "with its report lost: exit code $status"
grep -q '/srv/x.zip' "$work/calls" || fail "the request was not hatched"

echo "velmo-hatch --command: 4 requests handed over, 1 kept as failed"
