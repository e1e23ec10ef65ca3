#!/usr/bin/env bash
# scripts/ship-folder.sh BUILD_DIR DIST
# Puts the folder to ship of a built Windows build into DIST (made afresh): the programs, their
# DLLs and the Qt plugins they load ("cmake --install --component ship"), each stripped of its
# symbols and debug sections. Prints the folder's files and its size in bytes.
set -euo pipefail
build=$1
dist=$2
rm -rf -- "$dist"
cmake --install "$build" --prefix "$dist" --component ship >/dev/null
find "$dist" -type f \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-all {} +
(cd "$dist" && find . -type f | sed 's|^\./||' | sort)
echo "size: $(du -sb "$dist" | cut -f1) bytes"
