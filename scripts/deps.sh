#!/usr/bin/env bash
# Installs the Debian packages that building and testing Velmo need, when any is missing, and
# fetches Debian's binkd mailer into .cache/binkd for the test between two nodes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential   # compiler and C++ standard library
  cmake ninja-build pkg-config
  libncurses-dev    # ncursesw and tinfo: the terminal driver, terminal descriptions
  libarchive-dev    # velmo-host: FILE_ID.DIZ extraction, the demo's ZIP
  nlohmann-json3-dev  # velmo-host: the JSON lines of accepted requests
  libdeflate-dev    # velmo-hatch: the CRC-32 of hatched files (TIC files' Crc), libdeflate's
                    # being more than twice as fast as zlib's
  zlib1g-dev        # tests: zlib's crc32 checks velmo-hatch's CRCs and makes the CRC of a
                    # 7z header; the hatch benchmark's cp yardstick
  libgtest-dev libgmock-dev  # GoogleTest
  libvterm-dev      # end-to-end tests: a terminal emulator to read the screen back
  clang libclang-rt-14-dev   # libFuzzer targets
  clang-format      # the layout of the C and C++ files (scripts/check-format)
  jq                # velmo-hatch's tests read the failed requests back
  util-linux        # setsid: velmo-hatch's tests give a killed run a process group
  locales           # localedef: the letter-case tests build a Latin-1 locale to run under
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
updated=0
update_lists() {
  if [ "$updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq </dev/null
    updated=1
  fi
}

# Debian's binkd: the real mailer that the end-to-end test runs between two nodes on the
# loopback. It is unpacked, never installed: the package's scripts would start a daemon.
# Its libraries (libperl, zlib) are installed as ordinary packages below.
binkd_dir=$root/.cache/binkd
binkd_deb=
# Fetched again when the unpacked one does not run (a library of it gone since).
if ! "$binkd_dir/usr/sbin/binkd" -v >/dev/null 2>&1; then
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  # apt fetches as its own unprivileged user where it can: let that user write here.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$download"
  fi
  if ! (cd "$download" && apt-get download -qq binkd </dev/null >/dev/null 2>&1); then
    update_lists
    (cd "$download" && apt-get download -qq binkd </dev/null >/dev/null)
  fi
  binkd_deb=$(ls "$download"/binkd_*.deb)
  # The libraries the mailer is linked with, without their version constraints.
  while read -r dep; do
    case "$dep" in lib*) packages+=("${dep%% *}") ;; esac
  done < <(dpkg-deb -f "$binkd_deb" Depends | tr ',|' '\n\n' | sed 's/^ *//')
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  update_lists
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" \
    </dev/null >/dev/null
fi

if [ -n "$binkd_deb" ]; then
  echo "Unpacking binkd into $binkd_dir"
  mkdir -p "$root/.cache"
  unpacked=$(mktemp -d "$root/.cache/binkd.XXXXXX")
  chmod 755 "$unpacked"
  dpkg-deb -x "$binkd_deb" "$unpacked"
  "$unpacked/usr/sbin/binkd" -v >/dev/null || { echo "binkd does not run" >&2; exit 1; }
  # Renamed into place whole, so that a cut-short run never leaves half a tree to be trusted.
  rm -rf "$binkd_dir"
  mv "$unpacked" "$binkd_dir"
fi
