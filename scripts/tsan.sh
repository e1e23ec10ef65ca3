#!/usr/bin/env bash
# scripts/tsan.sh: builds with ThreadSanitizer (build/tsan, without the other sanitizers) and runs
# the engine, download, dialog and run tests under it; any race it reports fails its test. The
# system's Qt is not instrumented: tests/tsan.supp names, with its reasons, the Qt frames whose
# ordering the checker cannot see. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh

build=build/tsan
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DTALVO_TSAN=ON

source scripts/xvfb.sh
start_xvfb 96
trap stop_xvfb EXIT

# Accesses made inside Qt's own (uninstrumented) code, such as the memory it frees for a finished
# thread, are left to Qt; everything this program's code touches is checked.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:ignore_noninstrumented_modules=1:history_size=4:second_deadlock_stack=1"
jobs=${TALVO_JOBS:-$(nproc)}
status=0
# The kill sweep ends processes at every file-system change of a run through a preloaded library:
# it tests crash safety, not threads, and is left out.
ctest --test-dir "$build/tests/engine" -E KillSweep -j "$jobs" --output-on-failure --timeout 600 || status=1
ctest --test-dir "$build/tests/download" -j "$jobs" --output-on-failure --timeout 600 || status=1
ctest --test-dir "$build/tests/ui" -R 'Dialog|Guard|WorkerThreads|InitEngine' -j "$jobs" --output-on-failure \
  --timeout 600 || status=1
exit $status
