#!/usr/bin/env bash
# scripts/build-windows.sh BUILD_DIR [cmake options...]
# Provides the Windows dependencies (scripts/windows-deps.sh) and cross-builds the project with
# mingw-w64 into BUILD_DIR; BUILD_DIR/bin then holds RUZuroRuzaza.exe with its DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
export TALVO_WIN_PREFIX="${TALVO_WIN_PREFIX:-$HOME/.cache/ruzuroruzaza-win}"
scripts/windows-deps.sh
build=$1
shift
scripts/build.sh "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DTALVO_WIN_PREFIX="$TALVO_WIN_PREFIX" "$@"
