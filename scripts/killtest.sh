#!/usr/bin/env bash
# scripts/killtest.sh [BUILD_DIR]
# Ends a whole update, a self-update and an old-layout conversion of a small release just before
# each of their file-system changes (the preload library tests/fixtures/killpoint.cpp), and after
# every kill checks that the launcher starts a complete version holding the user's files and that
# a second run ends with the new version. Prints the counts of each sweep. The same sweep runs as
# the ctest test killsweep_test in ./test.sh. TALVO_KILL_STRIDE=N looks at every N-th change
# only; TALVO_KILL_ONLY=N at change N alone, keeping its tree; TALVO_REFUSE_REPLACE=RUZuroRuzaza.exe
# sweeps the self-update as on a system that cannot replace the file of a running program;
# TALVO_KILL_HOOK=1 runs the same sweep through the platform layer's kill point instead
# (killsweep_hook_test, which the Windows suite runs under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
if [ ! -x "$build/tests/engine/killsweep_test" ] || [ ! -x "$build/tests/engine/killsweep_hook_test" ]; then
  scripts/ensure-deps.sh
  scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
set +e
test=killsweep_test
[ -n "${TALVO_KILL_HOOK:-}" ] && test=killsweep_hook_test
"$build/tests/engine/$test" | grep -E '^\[ +(sweep|OK|FAILED|PASSED)|^    kill|^\[=='
status=${PIPESTATUS[0]}
exit "$status"
