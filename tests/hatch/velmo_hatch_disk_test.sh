#!/usr/bin/env bash
# velmo-hatch on a full disk and into a read-only area: each request fails with the system's
# reason, nothing half made stays in the area or where the mailer looks, and the next request
# goes on. The small and the read-only file systems are mounted in a mount namespace of the
# test's own; without root or namespaces the test is skipped (exit 77).
#   velmo_hatch_disk_test.sh VELMO_HATCH
set -euo pipefail
hatch=$1
if [ -z "${VELMO_HATCH_IN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: needs root and a mount namespace"
    exit 77
  fi
  VELMO_HATCH_IN_NAMESPACE=1 exec unshare -m bash "$0" "$@"
fi
mount --make-rprivate / 2>/dev/null || true
root=$(mktemp -d)
trap 'umount "$root/small" "$root/ro" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$root"/{small,ro,ok,new,out,tic}
mount -t tmpfs -o size=64k tmpfs "$root/small"
mkdir "$root/small/area"
mount -t tmpfs -o size=1m tmpfs "$root/ro"
mkdir "$root/ro/area"
mount -o remount,ro "$root/ro"
head -c 262144 /dev/zero >"$root/new/big.zip"
printf 'small\n' >"$root/new/small.zip"
cat >"$root/config" <<CONFIG
Address 2:5020/52
Outbound $root/out
TicOutbound $root/tic
Link Alpha
Aka 2:5020/1
FileArea FULL $root/small/area 2:5020/1
FileArea RO $root/ro/area 2:5020/1
FileArea OK $root/ok 2:5020/1
CONFIG
spool=$root/requests.jsonl
for line in "FULL big" "RO small" "OK small"; do
  set -- $line
  printf '{"area":"%s","file":"%s","replaces":"","shortDesc":"d","longDesc":"","type":"copy","noloc":false}\n' \
    "$1" "$root/new/$2.zip" >>"$spool"
done
status=0
"$hatch" --config "$root/config" "$spool" >"$root/out.txt" 2>"$root/err.txt" || status=$?
[ "$status" -eq 1 ] || fail "exit code $status: $(cat "$root/err.txt")"
grep -q '"area":"FULL".*No space left on device' "$root/requests.jsonl.failed" ||
  fail "no full-disk failure: $(cat "$root/requests.jsonl.failed")"
grep -q '"area":"RO".*Read-only file system' "$root/requests.jsonl.failed" ||
  fail "no read-only failure: $(cat "$root/requests.jsonl.failed")"
[ -z "$(ls -A "$root/small/area")" ] || fail "left in the full area: $(ls -A "$root/small/area")"
[ "$(find "$root/tic" -type f | wc -l)" -eq 1 ] || fail "TICs: $(ls -A "$root/tic")"
[ "$(cat "$root/out/139c0001.flo")" = "$root/ok/small.zip
^$(find "$root/tic" -type f)" ] || fail "flow file: $(cat "$root/out/139c0001.flo")"
grep -q "requests.jsonl:3: hatched OK" "$root/out.txt" || fail "the last request: $(cat "$root/out.txt")"
wide=$(awk 'length > 80' "$root/out.txt" "$root/err.txt")
[ -z "$wide" ] || fail "lines wider than 80 columns: $wide"
echo "velmo-hatch: a full disk and a read-only area fail their requests; the rest go on"
