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

rm -f "$build/ctest.out" build/win/ctest.out
linux=0
(
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$build" -j "${TALVO_JOBS:-$(nproc)}" --output-on-failure --timeout 300 |
    tee "$build/ctest.out"
) || linux=$?
stop_xvfb

echo
echo "=== Windows build, tests under Wine ==="
windows=0
mkdir -p build/win
scripts/test-windows.sh | tee build/win/ctest.out || windows=$?

echo
echo "Linux suite: $([ $linux -eq 0 ] && echo passed || echo FAILED); Windows suite under Wine: $([ $windows -eq 0 ] && echo passed || echo FAILED)"
# Both ctest summaries added up; a suite that failed without a failed test (its build, say)
# counts as one failure.
counts() { sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$1" 2>/dev/null | tail -n 1; }
failed=0 total=0
for suite in "$linux $build/ctest.out" "$windows build/win/ctest.out"; do
  read -r rc out <<<"$suite"
  read -r f t <<<"$(counts "$out")" || true
  f=${f:-0} t=${t:-0}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1 t=$((t + 1)); fi
  failed=$((failed + f)) total=$((total + t))
done
echo "both: $((total - failed)) passed, $failed failed"
[ $linux -eq 0 ] && [ $windows -eq 0 ]
