#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; then
# cross-builds the Windows program and runs its tests under Wine (scripts/test-windows.sh).
# Fails when either suite fails; both always run.
set -euo pipefail
cd "$(dirname "$0")"

scripts/ensure-deps.sh

build=build/asan
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON

# Tests that need a real window use this X server; the others run on the offscreen platform.
source scripts/xvfb.sh
start_xvfb 96
trap stop_xvfb EXIT

linux=0
(
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$build" -j "${TALVO_JOBS:-$(nproc)}" --output-on-failure --timeout 300
) || linux=$?
stop_xvfb

echo
echo "=== Windows build, tests under Wine ==="
windows=0
scripts/test-windows.sh || windows=$?

echo
echo "Linux suite: $([ $linux -eq 0 ] && echo passed || echo FAILED); Windows suite under Wine: $([ $windows -eq 0 ] && echo passed || echo FAILED)"
[ $linux -eq 0 ] && [ $windows -eq 0 ]
