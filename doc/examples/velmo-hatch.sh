#!/usr/bin/env bash
# Hands the requests that velmo-host accepted (one JSON line each, from --out FILE) to a tick
# processor's own hatch command, one call per request, in the order the operator sent them.
#
#   velmo-hatch.sh REQUESTS.jsonl
#
# TICK_HATCH names the hatch command (default: tick-hatch). It is called as
#
#   $TICK_HATCH --area TAG --file PATH --type normal|copy|move|none
#               [--replaces NAMES] [--desc TEXT] [--long-desc-file FILE] [--noloc]
#
# with every value passed as one argument, never through a shell, so that no text of a request
# can change what runs. Adapt the options to your processor. A request whose hatch fails is
# appended to REQUESTS.jsonl.failed and the rest still go; the exit code is 1 when any failed.
# Needs jq.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 REQUESTS.jsonl" >&2
  exit 2
fi
requests=$1
read -r -a hatch <<<"${TICK_HATCH:-tick-hatch}"
long_desc=$(mktemp)
trap 'rm -f "$long_desc"' EXIT

# The exact bytes of a name field (file, replaces) into REPLY: velmo-host adds FIELDHex, the
# name's bytes in hexadecimal, when they are not UTF-8; otherwise the field's text ($3) is
# the name. Returns 1 for a FIELDHex that is not hexadecimal.
name_bytes() {
  local hex
  hex=$(jq -r --arg f "${2}Hex" '.[$f] // empty' <<<"$1")
  if [ -z "$hex" ]; then
    REPLY=$3
    return 0
  fi
  [[ $hex =~ ^([0-9a-f][0-9a-f])+$ ]] || return 1
  printf -v REPLY '%b' "$(sed 's/../\\x&/g' <<<"$hex")"
}

failed=0
number=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  [ -n "$line" ] || continue
  # Seven fields, each ended by a NUL: texts may hold blanks, quotes and line feeds.
  fields=()
  while IFS= read -r -d '' field; do fields+=("$field"); done < <(
    jq -j '[.area, .file, .replaces, .shortDesc, .longDesc, .type, (.noloc | tostring)]
           | map(. + "\u0000") | add' <<<"$line")
  if [ ${#fields[@]} -ne 7 ]; then
    echo "$requests:$number: not a request line" >&2
    printf '%s\n' "$line" >>"$requests.failed"
    failed=1
    continue
  fi
  area=${fields[0]} file=${fields[1]} replaces=${fields[2]} desc=${fields[3]}
  if ! name_bytes "$line" file "$file" || ! file=$REPLY ||
     ! name_bytes "$line" replaces "$replaces" || ! replaces=$REPLY; then
    echo "$requests:$number: not a request line" >&2
    printf '%s\n' "$line" >>"$requests.failed"
    failed=1
    continue
  fi
  type=${fields[5]} noloc=${fields[6]}
  printf '%s' "${fields[4]}" >"$long_desc"

  args=(--area "$area" --file "$file" --type "$type")
  [ -z "$replaces" ] || args+=(--replaces "$replaces")
  [ -z "$desc" ] || args+=(--desc "$desc")
  [ ! -s "$long_desc" ] || args+=(--long-desc-file "$long_desc")
  [ "$noloc" != true ] || args+=(--noloc)

  if ! "${hatch[@]}" "${args[@]}"; then
    echo "$requests:$number: hatching $file into $area failed" >&2
    printf '%s\n' "$line" >>"$requests.failed"
    failed=1
  fi
done <"$requests"
exit "$failed"
