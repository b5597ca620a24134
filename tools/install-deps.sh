#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          valgrind python3 python3-numpy libsndfile1-dev lsp-plugins-vst)
# Cross compilers and the emulator for the ARM builds; Ardour as a real host.
packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user ardour)
# The LV2 edition: LV2's headers and validator, lilv for our LV2 test host and
# its tools, sord_validate.
packages+=(lv2-dev liblilv-dev lilv-utils sordi)
# A decimal-comma locale for the session-file test; the session report tool.
packages+=(locales python3-matplotlib)
# The tools' sample rate conversion, their man pages, and the .deb package.
packages+=(libsoxr-dev help2man dpkg-dev)
# The sound-check tool's spectra and WAV files.
packages+=(python3-scipy)
# clang with its libFuzzer runtime, for the fuzz targets.
packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale, for the test that session files keep their "." under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "de_DE.UTF-8 could not be made; the locale test will skip"
fi
