#!/usr/bin/env bash
# tests/ship/setup_test.sh BUILD_DIR
# The setup file end to end under Wine, as a user meets it: a demo client release on a local
# update server, the setup built from the build's folder to ship with a Load.ini naming that
# server and signed with a test certificate, started in a fresh Wine prefix (with none of the
# build's DLL folders on its path). The installer must appear running from a temporary folder
# that holds the folder to ship (its program signed) and the Load.ini; 开始安装 and 完成 are clicked on its window; the client must start from the installed
# tree, the uninstall entry must exist, and the temporary folder must be gone when the setup ends.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$(cd "$1" && pwd)
cd "$source_dir"
# Below /tmp: nginx's unprivileged workers must reach the release tree.
work=$(mktemp -d /tmp/talvo-setup-test.XXXXXX)
chmod 755 "$work"
setup_pid=""
source scripts/localserver.sh
source scripts/wine.sh
cleanup() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null || true
  [ "${WINEPREFIX:-}" != "$work/wine" ] || wineserver -k >/dev/null 2>&1 || true
  stop_local_server || true
  rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
wait_for() { # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
[ -n "${DISPLAY:-}" ] || fail "needs the X server of the Windows suite (DISPLAY)"

# The release, published with the build's own publisher, and its server.
WINDOWS_DEMO_BUILD="$build" scripts/make-windows-client.sh "$work/release" 1.0
"$build/wine-run.sh" "$build/bin/publish.exe" release "Z:$work/release" 1.0 "Z:$work/server" demo >/dev/null 2>&1 ||
  fail "publish did not publish the release"
chmod -R go+rX "$work/server"
start_local_server "$work/server" "$work/nginx" demo || fail "no update server"
printf '[url]\r\naddr=%s\r\nid=demo\r\n' "$LOCAL_SERVER_ADDR" >"$work/Load.ini"

scripts/ship-folder.sh "$build" "$work/ship" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Mirabo Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'pass-%s' "$RANDOM$RANDOM" >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" -passout "file:$work/password"
scripts/setup-windows.sh --dist "$work/ship" --build "$build" --load-ini "$work/Load.ini" --out "$work/out" \
  --cert "$work/cert.p12" --cert-password-file "$work/password"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
setup="$work/out/Mirabo-Setup-$version.exe"

# A fresh prefix whose drive Z: (the whole Linux file system) counts as the network drive it
# is, so that the installer proposes C:.
start_wine "$work/wine"
wine reg add 'HKLM\Software\Wine\Drives' /v z: /d network /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1
start_wine "$work/wine"
unset WINEPATH QT_PLUGIN_PATH
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine "$setup" >"$work/setup.out" 2>&1 &
setup_pid=$!

# Searched again until found: a search fails as a whole when a window it walks (the setup's own
# short-lived ones) goes away meanwhile.
installer_window() { window=$(xdotool search --onlyvisible --classname 'ruzuroruzaza.exe' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
wait_for 120 installer_window || fail "the installer showed no window"$'\n'"$(cat "$work/setup.out")"
temp_users="$work/wine/drive_c/users"
unpacked=$(find "$temp_users" -path '*/Temp/*/RUZuroRuzazaDir/RUZuroRuzaza.exe' | head -n 1)
[ -n "$unpacked" ] || fail "no installer unpacked below the user's TEMP"
unpacked_dir=$(dirname "$unpacked")
temporary=$(dirname "$unpacked_dir")
cmp -s "$unpacked_dir/Load.ini" "$work/Load.ini" || fail "the unpacked Load.ini is not the one given"
for file in $(cd "$work/ship" && find . -type f -not -name '*.exe'); do
  cmp -s "$work/ship/$file" "$unpacked_dir/$file" || fail "$file of the folder to ship is not unpacked as it is"
done
for program in $(cd "$work/ship" && find . -type f -name '*.exe'); do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$unpacked_dir/$program" >/dev/null 2>&1 ||
    fail "$program is not unpacked signed"
  rm -f "$work/unsigned.exe" # osslsigncode writes no file over an existing one
  osslsigncode remove-signature -in "$unpacked_dir/$program" -out "$work/unsigned.exe" >/dev/null
  cmp -s "$work/unsigned.exe" "$work/ship/$program" || fail "$program is not the program of the folder to ship"
done
echo "installer running from $(sed "s|^$work/wine/drive_c|C:|" <<<"$unpacked_dir")"

sleep 3 # the needed-space query answers meanwhile
width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
click() { xdotool mousemove --window "$window" $(($1 * width / 723)) $(($2 * width / 723)) click 1; }
registered() { wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirabo' >/dev/null 2>&1; }
click $((489 + 45)) $((416 + 12)) # 开始安装
wait_for 150 registered || fail "the installation did not finish"$'\n'"$(cat "$work/setup.out")"
sleep 2
click $((599 + 45)) $((416 + 12)) # 完成: starts the client, the installer ends
ended() { ! kill -0 "$setup_pid" 2>/dev/null; }
wait_for 60 ended || fail "the setup did not end after the installer"
code=0
wait "$setup_pid" || code=$?
setup_pid=""
[ "$code" -eq 0 ] || fail "the setup ended with exit code $code"
[ ! -e "$temporary" ] || fail "the temporary folder $temporary is left behind"

started() { find "$work/wine/drive_c" -name client-started.txt -size +0 | grep -q .; }
wait_for 30 started || fail "the installed client did not start"
installed=$(dirname "$(find "$work/wine/drive_c" -name client-started.txt | head -n 1)")
echo "client started in $(sed "s|^$work/wine/drive_c|C:|" <<<"$installed"): $(head -n 1 "$installed/client-started.txt")"
