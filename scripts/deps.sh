#!/usr/bin/env bash
# Installs the Debian packages that building and testing Velmo need, when any is missing.
set -euo pipefail

packages=(
  build-essential   # compiler and C++ standard library
  cmake ninja-build pkg-config
  libncurses-dev    # ncursesw and tinfo: the terminal driver, terminal descriptions
  libarchive-dev    # velmo-host: FILE_ID.DIZ extraction, the demo's ZIP
  nlohmann-json3-dev  # velmo-host: the JSON lines of accepted requests
  libdeflate-dev    # velmo-hatch: the CRC-32 of hatched files (TIC files' Crc), libdeflate's
                    # being more than twice as fast as zlib's
  zlib1g-dev        # tests: zlib's crc32 checks velmo-hatch's CRCs, and makes a 7z header's
  libgtest-dev libgmock-dev  # GoogleTest
  libvterm-dev      # end-to-end tests: a terminal emulator to read the screen back
  clang libclang-rt-14-dev   # libFuzzer targets
  clang-format      # the layout of the C and C++ files (scripts/check-format)
  jq                # velmo-hatch's tests read the failed requests back
  util-linux        # setsid: velmo-hatch's tests give a killed run a process group
  locales           # localedef: the letter-case tests build a Latin-1 locale to run under
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
