#!/usr/bin/env bash
# scripts/ship-windows.sh [DIST] [BUILD_DIR] [cmake options...]
# Cross-builds the Windows program in Release (default build/win-release, with the given cmake
# options, e.g. -DTALVO_RELEASE_KEY=keys/release.pub) and puts the folder to ship into DIST
# (default dist/): the programs, their DLLs and the Qt plugins they load, stripped of
# symbols and debug sections, and nothing else. Prints the folder's files and its size.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Paths as given, from the caller's folder; the defaults in the repository.
dist=${1:-$here/dist}
build=${2:-$here/build/win-release}
shift $(($# < 2 ? $# : 2))
mkdir -p "$dist" "$build"
dist=$(cd "$dist" && pwd) build=$(cd "$build" && pwd)
cd "$here"
# A build configured before keeps its other options (a release key, its tests).
options=(-DCMAKE_BUILD_TYPE=Release)
[ -f "$build/CMakeCache.txt" ] || options+=(-DTALVO_BUILD_TESTS=OFF)
scripts/build-windows.sh "$build" "${options[@]}" "$@"
scripts/ship-folder.sh "$build" "$dist"
