#!/usr/bin/env bash
# Download throughput of httpget (the program's HTTP client) against curl, from the same nginx
# and the same file, in paired runs (the order alternates from pair to pair):
#   - plain, on loopback and on a link limited to 100 Mbit/s (nginx limit_rate 12500k); on
#     loopback also with the progress counts handed to the main thread as the program's window
#     gets them (httpget --window);
#   - chunked, through an nginx proxy that re-chunks the upstream's body: 2 KiB chunks
#     (proxy_buffering off, proxy_buffer_size 2k), 4 KiB chunks (proxy_buffering off with the
#     default 4 KiB proxy buffer) and the proxy's defaults (buffered, 4 and 8 KiB chunks);
#   - chunked, the upstream's own answer: the whole file in one chunk.
# Also httpget's peak memory for a small and a big file, plain and with 2 KiB chunks.
#
# Usage: bench/download.sh [big MB, default 200] [small MB, default 20] [pairs, default 5]
# BASELINE_HTTPGET=<path> adds the runs of another httpget build to every pair (e.g. one built
# from an earlier commit), so that both are measured against the same curl runs. It must know
# --window for that case.
# Builds Release in build/release; nginx runs on 127.0.0.1 with its files in a temporary folder.
# Pin it to cores with taskset (taskset -c 0,1 bench/download.sh): nginx inherits the pinning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

big_mb=${1:-200}
small_mb=${2:-20}
pairs=${3:-5}
baseline=${BASELINE_HTTPGET:-}

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${TALVO_JOBS:-4}" --target httpget >/dev/null
httpget="$PWD/$build/bin/httpget"

work=$(mktemp -d /tmp/talvo-bench.XXXXXX)
cleanup() {
  if [ -s "$work/nginx.pid" ]; then
    kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    sleep 0.3
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/temp" "$work/out" "$work/log"

echo "Generating ${big_mb} MB and ${small_mb} MB files ..."
head -c $((big_mb * 1024 * 1024)) /dev/urandom >"$work/root/big.bin"
head -c $((small_mb * 1024 * 1024)) /dev/urandom >"$work/root/small.bin"
: >"$work/root/empty.txt"

# Ports: base plain, +1 limited, +2 chunked upstream (an empty addition after the body makes
# the length unknown, so nginx sends the file as one chunk), +3 proxy with 2 KiB chunks,
# +4 proxy with 4 KiB chunks, +5 proxy with its default buffering.
write_config() { # base port
  local user="" p=$1
  [ "$(id -u)" -eq 0 ] && user="user root;"
  local proxy="proxy_pass http://127.0.0.1:$((p + 2)); proxy_http_version 1.1;"
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
$user
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server { listen 127.0.0.1:$p; root $work/root; }
  server { listen 127.0.0.1:$((p + 1)); root $work/root; limit_rate 12500k; }
  server {
    listen 127.0.0.1:$((p + 2)); root $work/root;
    location / { addition_types *; add_after_body /empty.txt; }
    location = /empty.txt { }
  }
  server { listen 127.0.0.1:$((p + 3)); location / { $proxy proxy_buffering off; proxy_buffer_size 2k; } }
  server { listen 127.0.0.1:$((p + 4)); location / { $proxy proxy_buffering off; } }
  server { listen 127.0.0.1:$((p + 5)); location / { $proxy } }
}
CONF
}

started=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$(shuf -i 20000-59990 -n 1)
  write_config "$port"
  if /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" 2>/dev/null; then
    for _ in $(seq 50); do
      curl -s --noproxy '*' -o /dev/null "http://127.0.0.1:$((port + 5))/small.bin" && { started=yes; break; }
      sleep 0.1
    done
  fi
  [ -n "$started" ] && break
  [ -s "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
done
[ -n "$started" ] || { echo "nginx did not start:"; cat "$work/error.log"; exit 1; }

now_ns() { date +%s%N; }
seconds_since() { awk -v ns=$(($(now_ns) - $1)) 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# Seconds that one download took, or "fail" when it did not bring the whole file.
time_httpget() { # binary, url, source, [httpget options]
  local start result=0
  rm -rf "$work/log"
  start=$(now_ns)
  "$1" --log "$work/log" ${4:-} "$2" "$work/out/httpget.bin" >/dev/null || result=$?
  local took
  took=$(seconds_since "$start")
  if [ "$result" -ne 0 ] || ! cmp -s "$3" "$work/out/httpget.bin"; then echo "fail($result)"; else echo "$took"; fi
}
time_curl() { # url, source
  local start
  start=$(now_ns)
  curl -s --noproxy '*' -o "$work/out/curl.bin" "$1"
  local took
  took=$(seconds_since "$start")
  cmp -s "$2" "$work/out/curl.bin" || { echo "curl: file differs" >&2; exit 1; }
  echo "$took"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
is_time() { [[ $1 =~ ^[0-9.]+$ ]]; }

printf '\n%-34s %9s %9s %9s' "case (median of pairs)" "httpget s" "curl s" "ratio"
[ -n "$baseline" ] && printf ' %9s %9s' "before s" "ratio"
printf '\n'

run_case() { # label, url, source, pairs, [httpget options]
  local h_times="" c_times="" b_times="" ratios="" b_ratios="" b_fail="" i h c b
  for i in $(seq "$4"); do
    if [ $((i % 2)) -eq 1 ]; then
      h=$(time_httpget "$httpget" "$2" "$3" "${5:-}"); c=$(time_curl "$2" "$3")
    else
      c=$(time_curl "$2" "$3"); h=$(time_httpget "$httpget" "$2" "$3" "${5:-}")
    fi
    is_time "$h" || { echo "httpget failed: $1 $h" >&2; exit 1; }
    h_times+=" $h"; c_times+=" $c"
    ratios+=" $(awk -v c="$c" -v h="$h" 'BEGIN { printf "%.3f", c / h }')"
    if [ -n "$baseline" ]; then
      b=$(time_httpget "$baseline" "$2" "$3" "${5:-}")
      if is_time "$b"; then
        b_times+=" $b"; b_ratios+=" $(awk -v c="$c" -v b="$b" 'BEGIN { printf "%.3f", c / b }')"
      else
        b_fail=$b
      fi
    fi
  done
  printf '%-34s %9s %9s %9s' "$1" "$(echo "$h_times" | median)" "$(echo "$c_times" | median)" \
    "$(echo "$ratios" | median)"
  if [ -n "$baseline" ]; then
    if [ -n "$b_fail" ]; then printf ' %9s %9s' "$b_fail" "-"
    else printf ' %9s %9s' "$(echo "$b_times" | median)" "$(echo "$b_ratios" | median)"; fi
  fi
  printf '\n'
}

big="$work/root/big.bin"
url() { echo "http://127.0.0.1:$((port + $1))/$2"; }
run_case "plain, loopback, ${big_mb} MB" "$(url 0 big.bin)" "$big" "$pairs"
run_case "plain, progress to main thread" "$(url 0 big.bin)" "$big" "$pairs" --window
run_case "plain, 100 Mbit/s, ${big_mb} MB" "$(url 1 big.bin)" "$big" 1
run_case "chunked 2 KiB via proxy, ${big_mb} MB" "$(url 3 big.bin)" "$big" "$pairs"
run_case "chunked 4 KiB via proxy, ${big_mb} MB" "$(url 4 big.bin)" "$big" "$pairs"
run_case "chunked, proxy defaults, ${big_mb} MB" "$(url 5 big.bin)" "$big" "$pairs"
run_case "chunked, one ${big_mb} MB chunk" "$(url 2 big.bin)" "$big" "$pairs"
echo "(ratio = curl time / httpget time of the same pair, the median over the pairs; 1.00 is curl's speed)"

peak_kib() { # url
  rm -rf "$work/log"
  /usr/bin/time -f %M -o "$work/rss" "$httpget" --log "$work/log" "$1" "$work/out/rss.bin" >/dev/null
  cat "$work/rss"
}
echo
echo "httpget peak memory (max RSS, KiB):"
printf '  %-24s %12s %12s\n' "" "${small_mb} MB" "${big_mb} MB"
printf '  %-24s %12s %12s\n' "plain" "$(peak_kib "$(url 0 small.bin)")" "$(peak_kib "$(url 0 big.bin)")"
printf '  %-24s %12s %12s\n' "chunked 2 KiB via proxy" "$(peak_kib "$(url 3 small.bin)")" "$(peak_kib "$(url 3 big.bin)")"
