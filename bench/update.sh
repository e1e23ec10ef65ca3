#!/usr/bin/env bash
# A whole update against the sum of its parts: the engine's update run without a window
# (talvo-updatebench) against curl + unzip + cp -r of the same packages, both from the same
# nginx on 127.0.0.1 (the shipped update-server configuration), in paired runs; medians of each
# step and of the whole, and the ratios of the times.
#
# Usage: bench/update.sh [--cores LIST] [--runs N] [FILES, default 3000] [KIB, default 100]
# The release is the demo client 2.0 plus FILES generated files of KIB KiB in folders of 300,
# one package per folder, published with the project's release publisher; the installed client
# is version 1.0 in the new layout. --cores 0,1 pins the client side (ours and the peer's
# tools, not nginx) to those CPUs. --profile FOLDER adds one run of ours under strace -c -f
# (system calls: counts and time) and one under perf record -g, with their reports in FOLDER.
# --writer MB has another program (dd) write MB megabytes while each run goes on: the finish
# step's flush must not pay for that program's data. Builds Release in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
source scripts/localserver.sh
bench_runs=3
bench_parse_options "$@"
files=${bench_args[0]:-3000}
kib=${bench_args[1]:-100}
profile=""
[ -z "$bench_profile" ] || profile=$(mkdir -p "$bench_profile" && cd "$bench_profile" && pwd)
broker=bench

bench_ensure_packages
bench_build

work=$(mktemp -d /tmp/talvo-bench.XXXXXX)
chmod 755 "$work" # the update server's workers read the tree as an unprivileged user
cleanup() {
  stop_local_server
  rm -rf "$work"
}
trap cleanup EXIT

# The one call of the release publisher: SOURCE VERSION TREE BROKER.
publish() {
  "$bench_bin/publish" release "$@" >/dev/null
}

# Serves $work/server; sets addr.
start_server() {
  start_local_server "$work/server" "$work/nginx" "$broker" || exit 1
  addr=$LOCAL_SERVER_ADDR
}

# Version 1.0 installed in the new layout below $work/root, as a user has it before the update.
lay_out_installed_client() {
  local root="$work/root" client="$work/root/1.0"
  rm -rf "$root" "$work/home" "$work/log"
  mkdir -p "$work/home/Desktop" "$work/log"
  tools/demo/make-client.sh "$client" 1.0
  cp "$work/installed-manifest.ini" "$client/productNew.ini"
  printf '[Structure]\r\nval=isNewDirStructure\r\n' >"$client/IsNewDirConstructure.ini"
  printf '[url]\r\naddr=%s\r\nid=%s\r\n' "$addr" "$broker" >"$client/updateNew.ini"
  printf '[account]\r\nlast=8801\r\n' >"$client/trader.ini"
  mkdir -p "$client/RUZuroRuzazaDir"
  printf 'the updater\n' >"$client/RUZuroRuzazaDir/RUZuroRuzaza.exe"
  cp "$client/Start.exe" "$root/TLClient.exe"
  printf '[path]\r\nver=1.0\r\nname=TLClient.exe\r\n' >"$root/start.ini"
}

echo "Generating and publishing a release of $files files of $kib KiB ..."
tools/demo/make-client.sh "$work/release" 2.0
make_tree "$work/release" "$files" "$kib"
publish "$work/release" 2.0 "$work/server" "$broker"
tools/demo/make-client.sh "$work/old-client" 1.0
publish "$work/old-client" 1.0 "$work/old-server" "$broker"
cp "$work/old-server/brokers/$broker/productNew.ini" "$work/installed-manifest.ini"
mapfile -t urls < <(tr -d '\r' <"$work/server/brokers/$broker/productNew.ini" | sed -n 's/^url=//p')
echo "release: ${#urls[@]} packages, $(du -sm "$work/server/release" | cut -f1) MB packed, $(du -sm "$work/release" | cut -f1) MB unpacked"
start_server

# One update run of ours, the command given in front of it; prints its step lines
# ("download 1.234", ...).
run_ours() {
  local status=0
  lay_out_installed_client
  settle
  start_writer "$work/writer.bin"
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    "$@" "${bench_pin[@]}" "$bench_bin/talvo-updatebench" "$work/root/1.0" "$addr" "$broker" "$work/log" || status=$?
  stop_writer
  return $status
}

# The same packages with curl, unzip and cp -r; prints the same step lines.
run_peer() {
  local peer="$work/peer" start download unpack place total curl_args=() url
  rm -rf "$peer"
  mkdir -p "$peer/run/staging" "$peer/version"
  for url in "${urls[@]}"; do
    curl_args+=(-o "$peer/run/${url##*/}" "$addr$url")
  done
  settle
  start_writer "$work/writer.bin"
  start=$(now_ns)
  "${bench_pin[@]}" curl -s --noproxy '*' --fail "${curl_args[@]}"
  download=$(seconds_since "$start")
  start=$(now_ns)
  for url in "${urls[@]}"; do
    "${bench_pin[@]}" unzip -q -o "$peer/run/${url##*/}" -d "$peer/run/staging"
  done
  unpack=$(seconds_since "$start")
  start=$(now_ns)
  "${bench_pin[@]}" cp -r "$peer/run/staging/." "$peer/version/"
  place=$(seconds_since "$start")
  stop_writer
  total=$(awk -v a="$download" -v b="$unpack" -v c="$place" 'BEGIN { printf "%.3f", a + b + c }')
  printf 'download %s\nunpack %s\nplace %s\ntotal %s\n' "$download" "$unpack" "$place" "$total"
}

step() { sed -n "s/^$1 \([^ ]*\).*/\1/p" <<<"$2"; }      # step NAME OUTPUT: its seconds
step_cpu() { sed -n "s/^$1 [^ ]* \([^ ]*\)$/\1/p" <<<"$2"; } # its processor seconds

steps=(checks download unpack place finish total)
declare -A ours ours_cpu peer
for name in "${steps[@]}"; do ours[$name]=""; ours_cpu[$name]=""; peer[$name]=""; done

# The engine's result must be the release.
first=$(run_ours) || { echo "talvo-updatebench failed:"; echo "$first"; tail -n 20 "$work"/log/*.log; exit 1; } >&2
for folder in "$work/release"/data*; do
  diff -r -q "$folder" "$work/root/2.0/${folder##*/}" >/dev/null ||
    { echo "the updated version differs from the release in ${folder##*/}" >&2; exit 1; }
done

echo "$bench_runs paired runs${bench_pin[*]:+ under ${bench_pin[*]}} ..."
for run in $(seq "$bench_runs"); do
  # Alternate which side goes first.
  if [ $((run % 2)) -eq 1 ]; then
    a=$(run_ours); b=$(run_peer)
  else
    b=$(run_peer); a=$(run_ours)
  fi
  for name in "${steps[@]}"; do
    ours[$name]+=" $(step "$name" "$a")"
    ours_cpu[$name]+=" $(step_cpu "$name" "$a")"
    peer[$name]+=" $(step "$name" "$b")"
  done
  echo "  run $run: ours $(step total "$a") s, curl + unzip + cp -r $(step total "$b") s"
done

declare -A peer_name=([download]="curl" [unpack]="unzip" [place]="cp -r" [total]="curl + unzip + cp -r")
echo
printf '%-10s %10s %10s %10s %8s  %s\n' "step" "ours s" "ours cpu s" "peer s" "ratio" "peer"
for name in "${steps[@]}"; do
  o=$(median ${ours[$name]})
  c=$(median ${ours_cpu[$name]})
  if [ -n "${peer_name[$name]:-}" ]; then
    p=$(median ${peer[$name]})
    printf '%-10s %10s %10s %10s %8s  %s\n' "$name" "$o" "$c" "$p" "$(ratio "$o" "$p")" "${peer_name[$name]}"
  else
    printf '%-10s %10s %10s %10s %8s\n' "$name" "$o" "$c" "-" "-"
  fi
done
echo "(medians of $bench_runs runs; ratio = our time / the peer's time, 1.00 is the peer's time;"
echo " ours cpu = processor seconds of all our threads in the step)"
echo "summary files=$files kib=$kib ours=$(median ${ours[total]}) peer=$(median ${peer[total]}) ratio=$(ratio "$(median ${ours[total]})" "$(median ${peer[total]})")"

if [ -n "$profile" ]; then
  echo
  echo "Profiling one run of ours into $profile ..."
  run_ours strace -f -c -o "$profile/strace.txt" >"$profile/strace-steps.txt"
  run_ours perf record -q -g -o "$profile/perf.data" >"$profile/perf-steps.txt" 2>/dev/null
  perf report -i "$profile/perf.data" --no-children --sort dso,symbol -g none --stdio 2>/dev/null |
    grep -v '^#' | grep -v '^$' >"$profile/perf.txt" || true
  echo "system calls (strace -c -f), by time:"
  head -n 14 "$profile/strace.txt"
  echo "hottest functions (perf, self time):"
  grep -E '^ +[0-9.]+%' "$profile/perf.txt" | head -n 15 | awk '{ printf "%8s  %-24s %s %s\n", $1, $2, $3, $4 }'
fi
