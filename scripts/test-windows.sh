#!/usr/bin/env bash
# scripts/test-windows.sh
# Cross-builds the project for Windows (build/win) and runs its tests under Wine on an Xvfb
# display, with a Wine prefix of the build's own; ends with ctest's summary and fails when any
# test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/win
scripts/build-windows.sh "$build" -DCMAKE_BUILD_TYPE=Release

source scripts/xvfb.sh
source scripts/wine.sh
start_xvfb 96
trap 'stop_wine; stop_xvfb' EXIT
start_wine "$PWD/$build/wineprefix"
# A test that fails is run once more: under load Wine now and then fails to start a program at
# all (it ends within 10 ms and prints nothing), which says nothing of the test. A test that fails
# twice fails the suite, and every first failure stays in the output.
ctest --test-dir "$build" -j "${TALVO_JOBS:-$(nproc)}" --output-on-failure --timeout 300 --repeat until-pass:2
