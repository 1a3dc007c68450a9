#!/usr/bin/env bash
# A spool in a directory other accounts can write: whatever they plant under a name of the
# spool's family (a symbolic link, a FIFO, a device, a hard link, a file of their own) is
# refused with a message naming it, never read, written or waited on; files velmo-hatch makes
# there are 0600.
#   velmo_hatch_shared_dir_test.sh VELMO_HATCH
set -euo pipefail
hatch=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
fake=$root/fake-hatch
printf '#!/bin/sh\necho "$4" >>"%s/calls"\n' "$root" >"$fake"
chmod +x "$fake"
line='{"area":"A","file":"/srv/root-only","replaces":"","shortDesc":"","longDesc":"","type":"copy","noloc":false}'

# plant NAME KIND: puts the planted thing at NAME (relative to the spool's directory).
plant() {
  local name=$root/dir/$1
  case $2 in
    symlink) ln -s "$root/secret" "$name" ;;
    fifo) mkfifo "$name" ;;
    device) mknod "$name" c 1 3 ;;
    hardlink) ln "$root/secret" "$name" ;;
    foreign) printf '%s\n' "$line" >"$name" && chown 4321:4321 "$name" ;;
  esac
}

for target in requests.jsonl requests.jsonl.failed "requests.jsonl.work.1.aaaaaa" \
  "requests.jsonl.work.1.aaaaaa.journal"; do
  for kind in symlink fifo device hardlink foreign; do
    rm -rf "$root/dir" "$root/calls"
    mkdir "$root/dir"
    printf 'root-only bytes\n' >"$root/secret"
    chmod 600 "$root/secret"
    spool=$root/dir/requests.jsonl
    case $target in
      requests.jsonl) ;;
      requests.jsonl.failed)
        # A request that fails, so that the failed file is written.
        printf '%s\n' 'not a request' >"$spool" ;;
      *.journal) printf '%s\n' "$line" >"$root/dir/requests.jsonl.work.1.aaaaaa" ;;
      *) ;;
    esac
    plant "$target" "$kind"
    status=0
    timeout 20 "$hatch" --command "$fake" "$spool" >"$root/out" 2>"$root/err" || status=$?
    [ "$status" -ne 124 ] || fail "$target as $kind: velmo-hatch blocked"
    [ "$status" -eq 1 ] || fail "$target as $kind: exit code $status: $(cat "$root/err")"
    grep -q "$root/dir/$target" "$root/err" || fail "$target as $kind: not named: $(cat "$root/err")"
    [ ! -e "$root/calls" ] || fail "$target as $kind: a request from it was hatched"
    [ "$(cat "$root/secret")" = "root-only bytes" ] || fail "$target as $kind: written through"
    [ "$(stat -c %a "$root/secret")" = 600 ] || fail "$target as $kind: its mode changed"
    wide=$(awk 'length > 80' "$root/out" "$root/err")
    [ -z "$wide" ] || fail "$target as $kind: lines wider than 80 columns: $wide"
  done
done

# What velmo-hatch makes there is the user's alone.
rm -rf "$root/dir" "$root/calls"
mkdir "$root/dir"
spool=$root/dir/requests.jsonl
printf 'not a request\n%s\n' "$line" >"$spool"
printf '#!/bin/sh\nkill -KILL $PPID\n' >"$root/killer"
chmod +x "$root/killer"
"$hatch" --command "$root/killer" "$spool" >/dev/null 2>&1 || true
for made in "$spool.failed" "$(ls "$root"/dir/requests.jsonl.work.*.journal)"; do
  [ "$(stat -c %a "$made")" = 600 ] || fail "$made is $(stat -c %a "$made")"
done
echo "shared spool directory: every planted name refused, nothing written through it"
