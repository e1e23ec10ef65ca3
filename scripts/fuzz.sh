#!/usr/bin/env bash
# scripts/fuzz.sh [seconds per target, default 60]
# Builds the libFuzzer targets of the download client (response header parsing, chunk decoder)
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build/fuzz, and runs each
# for the given time on one core, starting from the seeds in fuzz/corpus/<target>. New inputs
# are kept in build/fuzz/corpus/<target>; a crash leaves its input in build/fuzz/artifacts and
# fails the script (turn each into a test case of tests/download).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(responseheader chunkdecoder)

# The fuzzing compiler and runtime are needed here only, so they are checked here.
scripts/ensure-deps.sh
fuzz_packages=(clang libfuzzer-14-dev)
missing=()
for package in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=build/fuzz
mkdir -p "$build/artifacts"
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I. $(pkg-config --cflags Qt5Core) -fPIC)
libs=($(pkg-config --libs Qt5Core) -lpthread)
sources=(download/httpheader.cpp download/chunkframe.cpp download/chunkeddecoder.cpp
         support/talvolog.cpp platform/posix/process.cpp)

for target in "${targets[@]}"; do
  echo "Building $target ..."
  clang++ "${flags[@]}" -o "$build/$target" "fuzz/${target}_fuzz.cpp" "${sources[@]}" "${libs[@]}"
done

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "Fuzzing $target for $seconds s ..."
  if ! "$build/$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" >"$build/$target.log" 2>&1; then
    status=1
    echo "$target: CRASH, see $build/$target.log and $build/artifacts/"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$target.log")
  echo "$target: ${runs:-?} runs, ${speed:-?} exec/s, corpus $(find "$corpus" -type f | wc -l) files"
done
exit $status
