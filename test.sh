#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/ensure-deps.sh

build=build/asan
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON

# Tests that need a real window use this X server; the others run on the offscreen platform.
source scripts/xvfb.sh
start_xvfb 96
trap stop_xvfb EXIT

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" -j "${TALVO_JOBS:-$(nproc)}" --output-on-failure --timeout 300
