#!/usr/bin/env bash
# Download throughput of httpget (the program's HTTP client) against curl, from the same nginx
# and the same file, in one run: on plain loopback and on a link limited to 100 Mbit/s
# (nginx limit_rate 12500k). Also httpget's peak memory for a 20 MB and a 200 MB file.
#
# Usage: bench/download.sh [big MB, default 200] [small MB, default 20]
# Builds Release in build/release; nginx runs on 127.0.0.1 with its files in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

big_mb=${1:-200}
small_mb=${2:-20}
loopback_runs=3

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target httpget >/dev/null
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

write_config() { # plain port, limited port
  local user=""
  [ "$(id -u)" -eq 0 ] && user="user root;"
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
  server { listen 127.0.0.1:$1; root $work/root; }
  server { listen 127.0.0.1:$2; root $work/root; limit_rate 12500k; }
}
CONF
}

started=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  plain_port=$(shuf -i 20000-59999 -n 1)
  limited_port=$((plain_port + 1))
  write_config "$plain_port" "$limited_port"
  if /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" 2>/dev/null; then
    for _ in $(seq 50); do
      curl -s --noproxy '*' -o /dev/null "http://127.0.0.1:$plain_port/small.bin" && { started=yes; break; }
      sleep 0.1
    done
  fi
  [ -n "$started" ] && break
done
[ -n "$started" ] || { echo "nginx did not start:"; cat "$work/error.log"; exit 1; }

now_ns() { date +%s%N; }

# Seconds that one download took; the file must arrive whole.
time_httpget() { # url, source
  local start end
  start=$(now_ns)
  "$httpget" --log "$work/log" "$1" "$work/out/httpget.bin" >/dev/null
  end=$(now_ns)
  cmp -s "$2" "$work/out/httpget.bin" || { echo "httpget: file differs" >&2; exit 1; }
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
time_curl() { # url, source
  local start end
  start=$(now_ns)
  curl -s --noproxy '*' -o "$work/out/curl.bin" "$1"
  end=$(now_ns)
  cmp -s "$2" "$work/out/curl.bin" || { echo "curl: file differs" >&2; exit 1; }
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
ratio() { awk -v c="$1" -v h="$2" 'BEGIN { printf "%.2f", c / h }'; }

big="$work/root/big.bin"
loop_url="http://127.0.0.1:$plain_port/big.bin"
limited_url="http://127.0.0.1:$limited_port/big.bin"

echo "Loopback, ${big_mb} MB, best of $loopback_runs each ..."
best_h="" best_c=""
for _ in $(seq $loopback_runs); do
  best_h=$(min "$best_h" "$(time_httpget "$loop_url" "$big")")
  best_c=$(min "$best_c" "$(time_curl "$loop_url" "$big")")
done

echo "100 Mbit/s link, ${big_mb} MB, once each ..."
limited_h=$(time_httpget "$limited_url" "$big")
limited_c=$(time_curl "$limited_url" "$big")

peak_kib() { # url
  /usr/bin/time -f %M -o "$work/rss" "$httpget" --log "$work/log" "$1" "$work/out/rss.bin" >/dev/null
  cat "$work/rss"
}
rss_small=$(peak_kib "http://127.0.0.1:$plain_port/small.bin")
rss_big=$(peak_kib "$loop_url")

echo
printf '%-26s %10s %10s %14s\n' "" "httpget s" "curl s" "speed ratio"
printf '%-26s %10s %10s %14s\n' "loopback, ${big_mb} MB" "$best_h" "$best_c" "$(ratio "$best_c" "$best_h")"
printf '%-26s %10s %10s %14s\n' "100 Mbit/s, ${big_mb} MB" "$limited_h" "$limited_c" "$(ratio "$limited_c" "$limited_h")"
echo "(speed ratio = curl time / httpget time; 1.00 is curl's speed)"
echo
echo "httpget peak memory (max RSS): ${small_mb} MB file ${rss_small} KiB, ${big_mb} MB file ${rss_big} KiB"
