#!/usr/bin/env bash
# Hands the requests that velmo-host accepted (one JSON line each, in the spool that
# velmo-host --out SPOOL appends to) to a tick processor's own hatch command, one call per
# request, in the order the operator sent them, each request exactly once.
#
#   velmo-hatch.sh SPOOL
#
# TICK_HATCH names the hatch command (default: tick-hatch). It is called as
#
#   $TICK_HATCH --area TAG --file PATH --type normal|copy|move|none
#               [--replaces NAMES] [--desc TEXT] [--long-desc-file FILE] [--noloc]
#
# with every value passed as one argument, never through a shell, so that no text of a request
# can change what runs. Adapt the options to your processor.
#
# How each request is hatched once, however often and whenever this runs (also at the same
# time as velmo-host runs that append to SPOOL, as other runs of this script, and after a run
# that was killed halfway):
#  - The spool is taken whole: under its flock(2) lock, the one velmo-host holds while it
#    appends a line, it is renamed to a work file SPOOL.work.TIME.XXXXXX. velmo-host then
#    starts a new SPOOL with its next line.
#  - A work file is worked on by one run at a time, the one holding the lock on its progress
#    record SPOOL.work.TIME.XXXXXX.progress. The record notes, synced to disk, "N started"
#    before the hatch command runs for line N and "N done" or "N failed" after it.
#  - A later run goes on with the work files that are left, oldest first, and passes over the
#    lines already done. A line started but never finished (the run was killed while the hatch
#    command ran) is not hatched again: it may have been. It goes to SPOOL.failed, for the
#    operator to check.
#  - A request that fails goes to SPOOL.failed as its own JSON line with the reason added as
#    "failure" (a line that is no request: {"failure":..,"line":..}), and the rest still go.
#    Once the cause is mended, the requests can go back into the spool:
#      jq -c 'select(.area) | del(.failure)' SPOOL.failed >>SPOOL
# The exit code is 1 when any request failed in this run, 2 for a wrong command line.
# Needs jq, flock (util-linux) and sync (coreutils).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 SPOOL" >&2
  exit 2
fi
spool=$1
failed_file=$spool.failed
read -r -a hatch <<<"${TICK_HATCH:-tick-hatch}"
long_desc=$(mktemp)
trap 'rm -f "$long_desc"' EXIT
shopt -s nullglob
status=0

# The exact bytes of a name into REPLY: velmo-host adds "fileHex" / "replacesHex", the name's
# bytes in hexadecimal, when they are not UTF-8; without it ($2 empty) the field's text ($1)
# is the name. Returns 1 for a hex field that is not hexadecimal.
name_bytes() {
  if [ -z "$2" ]; then
    REPLY=$1
    return 0
  fi
  [[ $2 =~ ^([0-9a-f][0-9a-f])+$ ]] || return 1
  printf -v REPLY '%b' "$(sed 's/../\\x&/g' <<<"$2")"
}

# Appends an entry (one JSON line) to the failed file, under its lock: runs may share it.
keep_failed() {
  {
    flock 7
    printf '%s\n' "$1" >&7
  } 7>>"$failed_file"
  status=1
}

# The request line with its reason added; a line that is no JSON object is kept as text.
failed_request() {
  jq -c --arg failure "$2" '. + {failure: $failure}' <<<"$1"
}
failed_text() {
  jq -cn --arg failure "$2" --arg line "$1" '{failure: $failure, line: $line}'
}

# Takes the spool: renames it to a new work file while holding its lock, after making sure the
# locked file is still the one at that name (another run may have taken it meanwhile).
take_spool() {
  local work
  while :; do
    { exec 9<"$spool"; } 2>/dev/null || return 0  # no spool: nothing came
    flock 9
    [ "$spool" -ef /dev/fd/9 ] && break
    exec 9<&-
  done
  if [ -s "$spool" ]; then
    work=$(mktemp "$spool.work.$(date +%s%N).XXXXXX")
    mv -f -- "$spool" "$work"
  fi
  exec 9<&-
}

# Notes the progress of a line in the record open on descriptor 8, on disk before going on.
note() {
  printf '%s\n' "$1" >&8
  sync -- "$progress"
}

# Hatches line $2 (text $3) of work file $1.
hatch_line() {
  local work=$1 number=$2 line=$3 fields=() field
  # Nine fields, each ended by a NUL: texts may hold blanks, quotes and line feeds.
  while IFS= read -r -d '' field; do fields+=("$field"); done < <(
    jq -j '[.area, .file, .replaces, .shortDesc, .longDesc, .type, (.noloc | tostring),
             (.fileHex // ""), (.replacesHex // "")]
           | map(. + "\u0000") | add' <<<"$line" 2>/dev/null)
  if [ ${#fields[@]} -ne 9 ]; then
    echo "$work:$number: not a request line" >&2
    keep_failed "$(failed_text "$line" "not a request line")"
    note "$number failed"
    return
  fi
  local area=${fields[0]} file=${fields[1]} replaces=${fields[2]} desc=${fields[3]}
  if ! name_bytes "$file" "${fields[7]}" || ! file=$REPLY ||
     ! name_bytes "$replaces" "${fields[8]}" || ! replaces=$REPLY; then
    echo "$work:$number: not a request line" >&2
    keep_failed "$(failed_text "$line" "not a request line")"
    note "$number failed"
    return
  fi
  local type=${fields[5]} noloc=${fields[6]}
  printf '%s' "${fields[4]}" >"$long_desc"

  local args=(--area "$area" --file "$file" --type "$type")
  [ -z "$replaces" ] || args+=(--replaces "$replaces")
  [ -z "$desc" ] || args+=(--desc "$desc")
  [ ! -s "$long_desc" ] || args+=(--long-desc-file "$long_desc")
  [ "$noloc" != true ] || args+=(--noloc)

  note "$number started"
  # Not on the work file's lines, nor holding the progress lock.
  if "${hatch[@]}" "${args[@]}" </dev/null 8>&-; then
    note "$number done"
  else
    local code=$?
    echo "$work:$number: hatching $file into $area failed (exit code $code)" >&2
    keep_failed "$(failed_request "$line" "the hatch command ended with exit code $code")"
    note "$number failed"
  fi
}

# Works through one work file, unless another run is at it; removes it when it is done.
work_through() {
  local work=$1
  progress=$work.progress
  exec 8>>"$progress"
  if ! flock -n 8; then
    exec 8>&-
    return 0
  fi
  # The run that held the lock may have finished the file meanwhile: it removes the work
  # file first, then the record.
  if [ ! -e "$work" ] || ! [ "$progress" -ef /dev/fd/8 ]; then
    if [ ! -e "$work" ] && [ "$progress" -ef /dev/fd/8 ]; then rm -f -- "$progress"; fi
    exec 8>&-
    return 0
  fi
  local -A started=() finished=()
  local n what
  while read -r n what; do
    case $what in
      started) started[$n]=1 ;;
      done | failed) finished[$n]=1 ;;
    esac
  done <"$progress"

  local number=0 line
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    [ -n "$line" ] || continue
    [ -z "${finished[$number]:-}" ] || continue
    if [ -n "${started[$number]:-}" ]; then
      echo "$work:$number: a run ended while hatching this request; it is not hatched again" >&2
      keep_failed "$(failed_request "$line" "interrupted while being hatched: it may have been hatched; check before hatching it again" 2>/dev/null ||
        failed_text "$line" "interrupted while being hatched")"
      note "$number failed"
      continue
    fi
    hatch_line "$work" "$number" "$line"
  done <"$work"
  rm -f -- "$work"
  rm -f -- "$progress"
  exec 8>&-
}

take_spool
# The names hold the time they were taken: in name order, the oldest come first.
for work in "$spool".work.*; do
  case $work in *.progress) continue ;; esac
  work_through "$work"
done
# A record left without its work file: a run ended between removing the two.
for progress in "$spool".work.*.progress; do
  [ ! -e "${progress%.progress}" ] || continue
  exec 8>>"$progress"
  if flock -n 8 && [ ! -e "${progress%.progress}" ] && [ "$progress" -ef /dev/fd/8 ]; then rm -f -- "$progress"; fi
  exec 8>&-
done
exit "$status"
