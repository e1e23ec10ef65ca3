#!/usr/bin/env bash
# ./run.sh [--windows] [install|update|uninstall|rollback|flow] [--click]
# Builds the updater (Release), publishes a demo client release on a local update server
# (nginx on 127.0.0.1) and starts the updater in a fresh tree under build/demo/: "install" (the
# default) as the first-time installer with Load.ini naming the server, "update" inside an
# installed client 1.0, where it finds version 2.0. The program's home folder is the tree's own,
# so shortcuts and the default install path stay inside it.
# With a display the window stays until it is closed. Without one the program runs under Xvfb,
# a screenshot of its window is saved and its path printed, and the program is ended; with
# --click the install or update button is clicked first, the run is followed to its end and the
# finished state is shot as well.
# --windows runs the Windows program (build/win-release) under Wine instead, with a Wine prefix
# of the demo tree's own and a demo client built for Windows; it always uses an Xvfb display.
set -euo pipefail
cd "$(dirname "$0")"
windows=""
if [ "${1:-}" = --windows ]; then windows=yes; shift; fi
mode="${1:-install}"
click="${2:-}"
usage="usage: $0 [--windows] [install|update|uninstall|rollback|flow] [--click]"
case "$mode" in uninstall|rollback|flow) source scripts/demo-companions.sh; run_companion_demo; exit ;; esac
case "$mode" in install|update) ;; *) echo "$usage" >&2; exit 2 ;; esac
case "$click" in ""|--click) ;; *) echo "$usage" >&2; exit 2 ;; esac

scripts/ensure-deps.sh
source scripts/demo.sh
# The publisher runs here: the Linux build makes the demo's key and signs the releases; the
# Windows updater is built with the same public key.
build_demo_programs

# A folder on the project's own disk: the installer only accepts local fixed disks.
mkdir -p build/demo
tree=$(cd "$(mktemp -d build/demo/run.XXXXXX)" && pwd)
root="$tree/Mirabo"
work="$tree/work"
mkdir -p "$root" "$work" "$tree/home/Desktop"
source scripts/xvfb.sh
source scripts/wine.sh
cleanup() {
  [ -n "${program:-}" ] && { kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; }
  [ -n "$windows" ] && stop_wine
  stop_demo_server
  stop_xvfb
}
trap cleanup EXIT
start_demo_server
if [ "$mode" = install ]; then updater=$(lay_out_install_tree); else updater=$(lay_out_update_tree); fi
echo "installation tree: $root ($mode mode)"
echo "update server: $DEMO_ADDR (release 2.0 in $DEMO_SERVER_TREE)"
export HOME="$tree/home" XDG_CONFIG_HOME="$tree/home/.config" XDG_DATA_HOME="$tree/home/.local/share"

if [ -n "$windows" ]; then
  source scripts/demo-windows.sh
  ship_runtime_beside "$updater"
  start_xvfb "${RUN_DPI:-96}"
  echo "Wine prefix: $tree/wine"
  start_wine "$tree/wine"
  mark_host_drive_as_network
  set_wine_dpi "${RUN_DPI:-96}"
  "$build/wine-run.sh" "$updater" >"$work/program.out" 2>&1 &
  program=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program" | head -n 1) || {
    echo "the program showed no window" >&2; cat "$work/program.out" >&2; exit 1; }
  sleep 3 # the update check or the space query answers meanwhile
  shot="$tree/screenshot-windows-$mode.png"
  import -window "$window" "$shot"
  echo "window: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
  echo "screenshot: $shot"
  [ -n "$click" ] || exit 0
  follow_windows_run_to_its_end
  exit 0
fi

if [ -n "${DISPLAY:-}" ]; then
  "$updater"
  exit 0
fi

start_xvfb "${RUN_DPI:-96}"
"$updater" >"$work/program.out" 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" | head -n 1) || {
  echo "the program showed no window" >&2; cat "$work/program.out" >&2; exit 1; }
sleep 2 # the update check or the space query answers meanwhile
shot="$tree/screenshot-$mode.png"
import -window "$window" "$shot"
echo "window: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
echo "screenshot: $shot"
[ -n "$click" ] || exit 0
source scripts/demo-click.sh
follow_run_to_its_end
