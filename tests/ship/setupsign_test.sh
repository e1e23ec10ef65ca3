#!/usr/bin/env bash
# tests/ship/setupsign_test.sh BUILD_DIR
# The setup file of the build's folder to ship: named after the project's version; without a
# certificate it carries no signature; with a test certificate made here it is Authenticode-
# signed and verifies against that certificate, and a changed byte breaks the verification.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
"$source_dir/scripts/ship-folder.sh" "$build" "$work/ship" >/dev/null
printf '[url]\r\naddr=http://127.0.0.1:9\r\nid=demo\r\n' >"$work/Load.ini"

# A self-signed code-signing certificate, its key and password in files.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Mirabo Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'pass-%s' "$RANDOM$RANDOM" >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" -passout "file:$work/password"

"$source_dir/scripts/setup-windows.sh" --dist "$work/ship" --build "$build" --load-ini "$work/Load.ini" \
  --out "$work/plain"
plain="$work/plain/Mirabo-Setup-$version.exe"
[ -f "$plain" ] || fail "no $plain"
osslsigncode verify -CAfile "$work/cert.pem" -in "$plain" >/dev/null 2>&1 && fail "an unsigned setup verifies"

"$source_dir/scripts/setup-windows.sh" --dist "$work/ship" --build "$build" --load-ini "$work/Load.ini" \
  --out "$work/signed" --cert "$work/cert.p12" --cert-password-file "$work/password"
signed="$work/signed/Mirabo-Setup-$version.exe"
verdict=$(osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" 2>&1) || fail "the signed setup does not verify: $verdict"
grep -q 'Subject: /CN=Mirabo Test Signing' <<<"$verdict" || fail "signed by another certificate: $verdict"
cmp -s "$work/ship/RUZuroRuzaza.exe" "$build/bin/RUZuroRuzaza.exe" && fail "the folder to ship was changed in place"

cp "$signed" "$work/tampered.exe"
printf '\x00' | dd of="$work/tampered.exe" bs=1 seek=$(($(stat -c %s "$signed") / 2)) conv=notrunc 2>/dev/null
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered.exe" >/dev/null 2>&1 && fail "a changed setup still verifies"

[ "$failures" -eq 0 ] && echo "setup signed and verified: $(stat -c %s "$signed") bytes"
[ "$failures" -eq 0 ]
