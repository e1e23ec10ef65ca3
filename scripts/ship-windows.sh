#!/usr/bin/env bash
# scripts/ship-windows.sh [DIST] [BUILD_DIR]
# Cross-builds the Windows program in Release (default build/win-release) and puts the folder
# to ship into DIST (default dist/): the programs, their DLLs and the Qt plugins they load, stripped of
# symbols and debug sections, and nothing else. Prints the folder's files and its size.
set -euo pipefail
cd "$(dirname "$0")/.."
dist=${1:-dist}
build=${2:-build/win-release}
# A build configured before keeps its other options (a release key, its tests).
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f "$build/CMakeCache.txt" ] || options+=(-DTALVO_BUILD_TESTS=OFF)
scripts/build-windows.sh "$build" "${options[@]}"
scripts/ship-folder.sh "$build" "$dist"
