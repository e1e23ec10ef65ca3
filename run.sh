#!/usr/bin/env bash
# ./run.sh [install|update]
# Builds the updater (Release), lays out a fresh installation tree in a temporary folder and
# starts the updater from it: "install" (the default) shows the first-time installer, "update"
# puts a client into the tree so that the updater opens its update page. With a display the
# window stays until it is closed; without one the program runs under Xvfb, a screenshot of its
# window is saved and its path printed, and the program is ended.
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-install}"
case "$mode" in install|update) ;; *) echo "usage: $0 [install|update]" >&2; exit 2 ;; esac

scripts/ensure-deps.sh
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
mkdir -p "$build"
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
  grep -E -B2 -A12 'error|Error' "$build/build.log" | head -n 200
  exit 1
fi

tree=$(mktemp -d /tmp/ruzuroruzaza-demo.XXXXXX)
root="$tree/Mirabo"
# Install mode: the installer as it is shipped, in its own folder. Update mode: an installed
# client in the new layout, its version folder holding the client and the updater.
client="$root"
if [ "$mode" = update ]; then
  client="$root/TLClient_NewDirConstructure"
  mkdir -p "$client"
  printf 'installed client stand-in\n' >"$client/TLClient.exe"
  printf '[Structure]\r\nval=isNewDirStructure\r\n' >"$client/IsNewDirConstructure.ini"
fi
updater="$client/RUZuroRuzazaDir/RUZuroRuzaza.exe"
mkdir -p "$client/RUZuroRuzazaDir"
cp "$build/bin/RUZuroRuzaza.exe" "$updater"
echo "installation tree: $root ($mode mode)"

if [ -n "${DISPLAY:-}" ]; then
  exec "$updater"
fi

source scripts/xvfb.sh
start_xvfb "${RUN_DPI:-96}"
"$updater" >"$tree/program.out" 2>&1 &
program=$!
cleanup() { kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; stop_xvfb; }
trap cleanup EXIT

window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" | head -n 1) || {
  echo "the program showed no window" >&2; cat "$tree/program.out" >&2; exit 1; }
sleep 1
shot="$tree/screenshot-$mode.png"
import -window "$window" "$shot"
echo "window: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
echo "screenshot: $shot"
