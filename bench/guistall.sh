#!/usr/bin/env bash
# The GUI thread during an update: the longest gap of a 10 ms timer on the GUI thread while the
# packages download and while the install after the install question runs (answered 是), through
# the real dialog in update mode, against nginx on 127.0.0.1 (bench/guistall.cpp). The release is
# the demo client 2.0 plus MB of random data in FILES files over ten folders (ten packages). Each
# run starts in a fresh installed tree; the runs are repeated on a 2-core pin (taskset -c 0,1).
#
# Usage: bench/guistall.sh [MB, default 100] [FILES, default 1000] [RUNS, default 3]
# Builds Release in build/guistall. The window goes to an Xvfb server at 96 DPI.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

mb=${1:-100}
files=${2:-1000}
runs=${3:-3}
limit_ms=50

build=build/guistall
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${TALVO_JOBS:-$(nproc)}" --target talvo_guistall RUZuroRuzaza publish >/dev/null
stall="$PWD/$build/tests/ui/talvo_guistall"

work=$(mktemp -d /tmp/talvo-guistall.XXXXXX)
chmod 755 "$work" # the update server's workers read the tree as an unprivileged user
source scripts/demo.sh
source scripts/xvfb.sh
cleanup() {
  stop_local_server
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

echo "Generating release 2.0 with $mb MB in $files files ..."
# The installed client: release 1.0 as the demo lays it out (lay_out_update_tree).
tools/demo/make-client.sh "$work/release-1.0" 1.0
"$PWD/$build/bin/publish" release "$work/release-1.0" 1.0 "$work/server" demo >/dev/null
cp "$work/server/brokers/demo/productNew.ini" "$work/productNew-1.0.ini"
tools/demo/make-client.sh "$work/release-2.0" 2.0
per_folder=$((files / 10))
file_bytes=$((mb * 1024 * 1024 / files))
for folder in $(seq 0 9); do
  mkdir -p "$work/release-2.0/data$folder"
  head -c $((file_bytes * per_folder)) /dev/urandom | split -b "$file_bytes" -d -a 5 - "$work/release-2.0/data$folder/part"
done
printf "GUI stall benchmark" >"$work/notes.txt"
"$PWD/$build/bin/publish" release "$work/release-2.0" 2.0 "$work/server" demo --notes "$work/notes.txt" >/dev/null

start_local_server "$work/server" "$work/nginx" demo || exit 1
DEMO_ADDR=$LOCAL_SERVER_ADDR
start_xvfb 96

# One update in a fresh tree; prints the program's three lines.
run_once() { # [taskset prefix...]
  root=$(mktemp -d "$work/run.XXXXXX")/Mirabo
  mkdir -p "$root"
  lay_out_update_tree >/dev/null
  QT_XCB_GL_INTEGRATION=none "$@" "$stall" "$root/1.0" 1 0 2>"$root.err" || { cat "$root.err" >&2; return 1; }
}

worst=0
report() { # label, output of run_once
  echo "$1"
  sed 's/^/  /' <<<"$2"
  local gap
  for gap in $(sed -n 's/.*longest GUI-thread gap \([0-9.]*\) ms.*/\1/p' <<<"$2"); do
    worst=$(awk -v a="$worst" -v b="$gap" 'BEGIN { print (b > a) ? b : a }')
  done
}
for run in $(seq "$runs"); do
  report "run $run, all cores:" "$(run_once)"
done
for run in $(seq "$runs"); do
  report "run $run, taskset -c 0,1:" "$(run_once taskset -c 0,1)"
done
echo "longest GUI-thread gap over all runs: $worst ms (limit $limit_ms ms)"
awk -v a="$worst" -v b="$limit_ms" 'BEGIN { exit !(a <= b) }'
