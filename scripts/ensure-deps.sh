#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libtsan2
  qtbase5-dev libqt5test5
  libzip-dev zip unzip libsodium-dev libssl-dev libdeflate-dev
  libgtest-dev libgmock-dev
  nginx-light curl time
  xvfb xauth xdotool imagemagick x11-utils
  fonts-noto-cjk
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev autoconf automake libtool locales
  nsis osslsigncode openssl
  zlib1g-dev libarchive-tools 7zip python3
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Windows programs run under Wine as on a Chinese Windows (code page 936), which Wine takes
# from the zh_CN locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  echo "Generating the zh_CN.UTF-8 locale"
  $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
