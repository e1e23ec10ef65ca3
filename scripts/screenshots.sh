#!/usr/bin/env bash
# scripts/screenshots.sh [--windows] [folder]
# Saves screenshots of the install page and of the update page at 96 and at 144 DPI, each taken
# by ./run.sh on its own Xvfb server, into the folder (default build/screenshots) and prints
# the four PNG paths. Then, on an Xvfb server per DPI, saves every page and update state of the
# dialog and the message box of each kind (tests/ui/uishots.cpp: install-succeeded-96dpi.png,
# box-TipInstall-144dpi.png, ...) and prints those paths too.
# --windows does the same with the Windows program under Wine (./run.sh --windows, and the
# picture program of the Windows build build/win) at the prefix's DPI of 96 and 144; default
# folder build/screenshots/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=()
if [ "${1:-}" = --windows ]; then windows=(--windows); shift; fi
out="${1:-build/screenshots${windows:+/windows}}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

shots=()
for dpi in 96 144; do
  for mode in install update; do
    # Without DISPLAY, run.sh starts Xvfb at RUN_DPI and takes the screenshot itself.
    log=$(RUN_DPI="$dpi" env -u DISPLAY ./run.sh "${windows[@]}" "$mode") || { echo "$log" >&2; exit 1; }
    shot=$(sed -n 's/^screenshot: //p' <<<"$log")
    tree=$(sed -n 's/^installation tree: \(.*\)\/Mirabo (.*$/\1/p' <<<"$log")
    [ -f "$shot" ] || { echo "$log" >&2; echo "no screenshot for $mode at $dpi DPI" >&2; exit 1; }
    target="$out/$mode-${dpi}dpi.png"
    cp "$shot" "$target"
    case "$tree" in */build/demo/run.*) rm -rf -- "$tree" ;; esac
    shots+=("$target")
  done
done
printf '%s\n' "${shots[@]}"

if [ ${#windows[@]} -gt 0 ]; then
  source scripts/windows-shots.sh
  windows_ui_shots "$out"
  exit 0
fi

# The states the program reaches only with a server: a Release build of the picture program.
build=build/shots
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON >/dev/null
if ! cmake --build "$build" -j "${TALVO_JOBS:-$(nproc)}" --target talvo_uishots >"$build/build.log" 2>&1; then
  grep -E -B2 -A12 'error|Error' "$build/build.log" | head -n 200
  exit 1
fi
source scripts/xvfb.sh
trap stop_xvfb EXIT
for dpi in 96 144; do
  start_xvfb "$dpi"
  QT_XCB_GL_INTEGRATION=none "$build/tests/ui/talvo_uishots" "$out" "-${dpi}dpi"
  stop_xvfb
done
