#!/usr/bin/env bash
# scripts/setup-windows.sh --load-ini FILE [--dist DIR] [--build DIR] [--out DIR]
#                          [--cert FILE.p12 --cert-password-file FILE]
# Builds the one setup file Mirabo-Setup-<version>.exe into --out (default build/setup) with
# NSIS (resources/windows/setup.nsi): the folder to ship with the given Load.ini, unpacked and
# started in a temporary folder when the file is double-clicked. The folder is --dist as it is,
# or without it made by scripts/ship-windows.sh from --build (default build/win-release), whose
# configuration gives the version and the version information. With a certificate (PKCS#12; its
# password read from a file, never from the command line) the programs of the folder and the
# setup file are Authenticode-signed with osslsigncode. Prints the setup file's path and size.
set -euo pipefail
usage="usage: $0 --load-ini FILE [--dist DIR] [--build DIR] [--out DIR] [--cert FILE.p12 --cert-password-file FILE]"
load_ini="" dist="" build="" out="" cert="" cert_password=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  case "$1" in
    --load-ini) load_ini=$2 ;;
    --dist) dist=$2 ;;
    --build) build=$2 ;;
    --out) out=$2 ;;
    --cert) cert=$2 ;;
    --cert-password-file) cert_password=$2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift 2
done
[ -f "$load_ini" ] || { echo "setup: no Load.ini at '$load_ini'" >&2; exit 2; }
if [ -n "$cert" ] && { [ ! -f "$cert" ] || [ ! -f "$cert_password" ]; }; then
  echo "setup: --cert needs a readable certificate and --cert-password-file" >&2
  exit 2
fi
# The paths as given, before the script works from the repository's folder.
absolute() { [ -z "$1" ] || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
load_ini=$(absolute "$load_ini") dist=$(absolute "$dist") build=$(absolute "$build")
cert=$(absolute "$cert") cert_password=$(absolute "$cert_password")
[ -z "$out" ] || mkdir -p "$out"
out=$(absolute "$out")
cd "$(dirname "$0")/.."
build=${build:-$PWD/build/win-release} out=${out:-$PWD/build/setup}
mkdir -p "$out"
command -v makensis >/dev/null || scripts/ensure-deps.sh

if [ -z "$dist" ]; then
  dist="$build/ship"
  scripts/ship-windows.sh "$dist" "$build" >/dev/null
fi
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
[ -n "$version" ] || { echo "setup: no project version in $build/CMakeCache.txt" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT
cp -r "$dist" "$stage/ship"

sign() { # file: signed in place
  osslsigncode sign -pkcs12 "$cert" -readpass "$cert_password" -h sha256 \
    -n "$(cache_value TALVO_PRODUCT_NAME)" -in "$1" -out "$1.signed" >/dev/null
  mv -f "$1.signed" "$1"
}
if [ -n "$cert" ]; then
  for program in "$stage"/ship/*.exe; do sign "$program"; done
fi

setup="$out/Mirabo-Setup-$version.exe"
makensis -V2 -INPUTCHARSET UTF8 \
  -DSHIP_DIR="$stage/ship" -DLOAD_INI="$load_ini" \
  -DOUT_FILE="$setup" -DICON="$PWD/resources/RUZuroRuzaza.ico" -DVERSION="$version" \
  -DPRODUCT="$(cache_value TALVO_PRODUCT_NAME)" -DCOMPANY="$(cache_value TALVO_COMPANY_NAME)" \
  -DDESCRIPTION="$(cache_value TALVO_PRODUCT_NAME) Setup" -DCOPYRIGHT="$(cache_value TALVO_LEGAL_COPYRIGHT)" \
  resources/windows/setup.nsi >"$stage/makensis.log" 2>&1 || { cat "$stage/makensis.log" >&2; exit 1; }
[ -z "$cert" ] || sign "$setup"
echo "setup: $setup ($(stat -c %s "$setup") bytes)"
