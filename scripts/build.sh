#!/usr/bin/env bash
# scripts/build.sh BUILD_DIR [cmake options...]
# Configures and builds the project quietly into BUILD_DIR; on failure prints the errors of the
# build log and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
mkdir -p "$build"
cmake -S . -B "$build" "$@" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
if ! cmake --build "$build" -j "${TALVO_JOBS:-$(nproc)}" >"$build/build.log" 2>&1; then
  grep -E -B2 -A12 'error|Error' "$build/build.log" | head -n 200
  exit 1
fi
