#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev libqt5test5
  libzip-dev zip unzip libsodium-dev
  libgtest-dev libgmock-dev
  nginx-light curl time
  xvfb xauth xdotool imagemagick x11-utils
  fonts-noto-cjk
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev autoconf automake libtool
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
