#!/usr/bin/env bash
# scripts/interop.sh: the program's extractor and download client against software nobody here
# wrote. Run by hand (not part of ./test.sh); prints one table row per case.
#
#   - archives: one folder (ASCII, empty and Chinese names, text and noise) packed by every
#     archiver Debian gives us (bsdtar, Info-ZIP zip, 7-Zip, Python's zipfile; to a file and to a
#     pipe; stored, Deflate, and methods the extractor refuses), plus archives with names in code
#     page 936 as Chinese Windows archivers write them; each extracted by talvo-unzip and compared
#     with what unzip and bsdtar extract from the same archive;
#   - downloads: a 62-byte manifest, a 1 MB text and a 20 MB noise file from nginx, apache2,
#     lighttpd, busybox httpd and Python's http.server, plain and with gzip enabled, through a
#     squid cache in front of nginx, through an nginx cache that hands out what a gzip-capable
#     client got (the cache key ignores Accept-Encoding), after a redirect, and over IPv6; each
#     fetched by httpget and compared with curl's copy (curl --compressed where the cache serves
#     gzip to everyone).
#
# Installs the servers it uses (apache2, lighttpd with mod_deflate, squid, busybox) when missing; builds Release
# in build/release (with the bench programs). Everything listens on 127.0.0.1 and ::1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
extra=()
for package in apache2 lighttpd lighttpd-mod-deflate squid busybox; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || extra+=("$package")
done
if [ ${#extra[@]} -gt 0 ]; then
  echo "Installing: ${extra[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${extra[@]}" >/dev/null
fi

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${TALVO_JOBS:-4}" --target httpget talvo-unzip >/dev/null
httpget="$PWD/$build/bin/httpget"
unzipper="$PWD/$build/bin/talvo-unzip"

work=$(mktemp -d /tmp/talvo-interop.XXXXXX)
chmod 755 "$work" # the servers' unprivileged workers read below it
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  rm -rf "$work"
}
trap cleanup EXIT

row() { printf '| %-9s | %-34s | %-22s | %-8s | %s |\n' "$@"; }

# ---------------------------------------------------------------------------------------------
# Archives
# ---------------------------------------------------------------------------------------------
src="$work/src"
mkdir -p "$src/sub/deeper" "$src/中文目录/子目录"
printf 'plain text\n' >"$src/a.txt"
: >"$src/empty.txt"
head -c 150000 /dev/urandom >"$src/sub/deeper/noise.bin"
head -c 300000 < <(yes 'repeated line') >"$src/sub/repeated.txt"
printf 'named in Chinese\n' >"$src/中文目录/子目录/文件名.txt"
inputs="a.txt empty.txt sub 中文目录"

# Name archive command: each writes $out from the entries $inputs, run in $src.
producers=(
  "bsdtar|bsdtar --format zip -cf \"\$out\" $inputs"
  "bsdtar to a pipe|bsdtar --format zip -cf - $inputs | cat >\"\$out\""
  "bsdtar stored|bsdtar --format zip --options zip:compression=store -cf \"\$out\" $inputs"
  "Info-ZIP zip|zip -q -r \"\$out\" $inputs"
  "Info-ZIP zip to a pipe|zip -q -r - $inputs | cat >\"\$out\""
  "7-Zip|7zz a -tzip -bd -y \"\$out\" $inputs >/dev/null"
  "7-Zip stored|7zz a -tzip -mx0 -bd -y \"\$out\" $inputs >/dev/null"
  "7-Zip Deflate64|7zz a -tzip -m0=Deflate64 -bd -y \"\$out\" $inputs >/dev/null"
  "7-Zip LZMA|7zz a -tzip -m0=LZMA -bd -y \"\$out\" $inputs >/dev/null"
  "7-Zip PPMd|7zz a -tzip -m0=PPMd -bd -y \"\$out\" $inputs >/dev/null"
  "7-Zip ZipCrypto|7zz a -tzip -psecret -bd -y \"\$out\" $inputs >/dev/null"
  "7-Zip AES-256|7zz a -tzip -psecret -mem=AES256 -bd -y \"\$out\" $inputs >/dev/null"
  "Python zipfile|python3 -c 'import os,sys,zipfile
with zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED) as z:
    for top in sys.argv[2:]:
        z.write(top)
        for r,ds,fs in os.walk(top):
            for n in ds+fs: z.write(os.path.join(r,n))' \"\$out\" $inputs"
  "Python zipfile to a stream|python3 -c 'import os,sys,zipfile
class S:
    def __init__(s,o): s.o=o
    def write(s,d): return s.o.write(d)
    def flush(s): s.o.flush()
with zipfile.ZipFile(S(sys.stdout.buffer),\"w\",zipfile.ZIP_DEFLATED) as z:
    for top in sys.argv[1:]:
        for r,ds,fs in (os.walk(top) if os.path.isdir(top) else [(\"\",[],[top])]):
            for n in fs:
                p=os.path.join(r,n)
                with open(p,\"rb\") as f, z.open(p,\"w\") as e: e.write(f.read())' $inputs | cat >\"\$out\""
  "GBK names (as Windows)|python3 -c 'import sys,zipfile
# zipfile flags every non-ASCII name as UTF-8: ASCII stand-ins of the same length are written,
# then replaced by the GBK bytes, unflagged, as the archivers of a Chinese Windows store them.
names=((\"中文目录/子目录/文件名.txt\",b\"nested\"),(\"图片/目录.png\",b\"picture\"))
swap=[]
with zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED) as z:
    for n,d in names:
        g=n.encode(\"gbk\"); a=bytes(b if b<128 else 81 for b in g); swap.append((a,g)); z.writestr(a.decode(),d)
data=open(sys.argv[1],\"rb\").read()
for a,g in swap: data=data.replace(a,g)
open(sys.argv[1],\"wb\").write(data)' \"\$out\""
)

# Compares talvo-unzip's folder with another extractor's; prints "same", "differs" or why not.
compare_extraction() { # name ours theirs-command
  local theirs="$work/x/$1" ours=$2
  rm -rf "$theirs" && mkdir -p "$theirs"
  if ! (cd "$theirs" && eval "$3") >/dev/null 2>&1; then echo "it fails"; return; fi
  diff -r "$ours" "$theirs" >/dev/null 2>&1 && echo "same" || echo "differs"
}

echo
echo "| kind      | producer / server                  | case                   | result   | compared |"
echo "|-----------|------------------------------------|------------------------|----------|----------|"
n=0
for entry in "${producers[@]}"; do
  name=${entry%%|*}
  command=${entry#*|}
  n=$((n + 1))
  out="$work/a$n.zip"
  program=${command%% *}
  if ! command -v "$program" >/dev/null; then row archive "$name" "not installed" - -; continue; fi
  if ! (cd "$src" && out="$out" eval "$command") 2>"$work/producer.err"; then
    row archive "$name" "archiver failed" - "$(head -c 60 "$work/producer.err")"
    continue
  fi
  ours="$work/ours$n"
  mkdir -p "$ours"
  set +e
  reason=$("$unzipper" "$out" "$ours" 2>&1)
  result=$?
  set -e
  # GBK names: bsdtar told the code page (Debian's unzip has no option for it).
  bsdtar_cmd="bsdtar -xf '$out'"
  [[ $name == GBK* ]] && bsdtar_cmd="bsdtar --options hdrcharset=CP936 -xf '$out'"
  if [ $result -eq 0 ]; then
    versus="unzip: $(compare_extraction "u$n" "$ours" "unzip -q '$out'"), bsdtar: $(compare_extraction "b$n" "$ours" "$bsdtar_cmd")"
  else
    versus="${reason#talvo-unzip: }; unzip: $(cd "$work" && rm -rf "t$n" && mkdir "t$n" && cd "t$n" && unzip -q -P secret "$out" >/dev/null 2>&1 && echo extracts || echo fails)"
  fi
  row archive "$name" "extract" "$result" "$versus"
done

# ---------------------------------------------------------------------------------------------
# Downloads
# ---------------------------------------------------------------------------------------------
root="$work/root"
mkdir -p "$root/new" "$work/logs" "$work/cache"
chmod 777 "$work/logs" # servers open their logs after giving up root
# Lower-case names: the client lowers the whole URL.
printf '[ver]\r\nversion=2.0\r\n[files]\r\n0=base.zip,1234,0123456789abcdef\r\n' >"$root/updatenew.ini"
head -c 1048576 < <(yes 'a line of a text file that compresses well') >"$root/text.txt"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$root/noise.bin"
cp "$root/text.txt" "$root/new/moved.txt"
files="updatenew.ini text.txt noise.bin"
chmod -R a+rX "$root"
root_user=$([ "$(id -u)" -eq 0 ] && echo yes || echo no)

# Eleven consecutive ports free on both loopbacks.
base=$(python3 -c 'import random, socket
def free(p):
    for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        s = socket.socket(family)
        try:
            s.bind((host, p))
        except OSError:
            return False
        finally:
            s.close()
    return True
while True:
    b = random.randrange(20000, 40000)
    if all(free(b + i) for i in range(11)):
        print(b)
        break')
wait_port() { # port
  for _ in $(seq 1 150); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$1/" && return 0
    sleep 0.1
  done
  return 1
}

# nginx: plain, gzip on, an nginx cache whose key ignores Accept-Encoding, a redirect, IPv6.
nginx_plain=$base nginx_gzip=$((base + 1)) nginx_cache=$((base + 2)) nginx_v6=$((base + 3))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
$([ "$root_user" = yes ] && echo "user root;")
pid $work/nginx.pid;
error_log $work/logs/nginx-error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/cache/body; proxy_temp_path $work/cache/proxy;
  fastcgi_temp_path $work/cache/fcgi; uwsgi_temp_path $work/cache/uwsgi; scgi_temp_path $work/cache/scgi;
  types { text/plain txt ini; application/octet-stream bin; }
  proxy_cache_path $work/cache/nginx keys_zone=shared:1m max_size=100m;
  server { listen 127.0.0.1:$nginx_plain; root $root;
           rewrite ^/old/(.*)\$ /new/\$1 permanent; location = /moved.txt { return 302 /new/moved.txt; } }
  server { listen 127.0.0.1:$nginx_gzip; root $root; gzip on; gzip_types *; gzip_min_length 0;
           gzip_proxied any; gzip_vary on; }
  server { listen 127.0.0.1:$nginx_cache;
           location / { proxy_pass http://127.0.0.1:$nginx_gzip; proxy_cache shared; proxy_cache_key \$uri;
                        proxy_ignore_headers Vary; proxy_cache_valid 200 10m; proxy_http_version 1.1; } }
  server { listen [::1]:$nginx_v6; root $root; }
}
CONF
nginx -c "$work/nginx.conf" -g 'daemon off;' 2>>"$work/logs/nginx-error.log" &
pids+=($!)

# apache2: plain and with mod_deflate.
apache_plain=$((base + 4)) apache_gzip=$((base + 5))
modules=/usr/lib/apache2/modules
cat >"$work/apache.conf" <<CONF
ServerRoot $work
ServerName 127.0.0.1
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule mime_module $modules/mod_mime.so
LoadModule filter_module $modules/mod_filter.so
LoadModule deflate_module $modules/mod_deflate.so
$([ "$root_user" = yes ] && echo "User www-data
Group www-data")
PidFile $work/apache.pid
ErrorLog $work/logs/apache-error.log
TypesConfig /etc/mime.types
Mutex file:$work
AddType text/plain .txt .ini
AddType application/octet-stream .bin
Listen 127.0.0.1:$apache_plain
Listen 127.0.0.1:$apache_gzip
DocumentRoot $root
<Directory $root>
  Require all granted
</Directory>
<VirtualHost 127.0.0.1:$apache_gzip>
  DocumentRoot $root
  AddOutputFilterByType DEFLATE text/plain application/octet-stream
</VirtualHost>
CONF
if command -v apache2 >/dev/null; then
  APACHE_LOG_DIR="$work/logs" apache2 -f "$work/apache.conf" -DFOREGROUND 2>>"$work/logs/apache-error.log" &
  pids+=($!)
fi

# lighttpd: plain and with mod_deflate.
lighttpd_plain=$((base + 6)) lighttpd_gzip=$((base + 7))
for mode in plain gzip; do
  p=$([ $mode = plain ] && echo $lighttpd_plain || echo $lighttpd_gzip)
  cat >"$work/lighttpd-$mode.conf" <<CONF
server.document-root = "$root"
server.bind = "127.0.0.1"
server.port = $p
server.errorlog = "$work/logs/lighttpd-$mode.log"
$([ "$root_user" = yes ] && echo "server.username = \"www-data\"
server.groupname = \"www-data\"")
mimetype.assign = (".txt" => "text/plain", ".ini" => "text/plain", ".bin" => "application/octet-stream")
$([ $mode = gzip ] && echo "server.modules += (\"mod_deflate\")
deflate.mimetypes = (\"text/\", \"application/octet-stream\")
deflate.allowed-encodings = (\"gzip\", \"deflate\")
deflate.cache-dir = \"$work/cache/lighttpd\"")
CONF
  mkdir -p "$work/cache/lighttpd" && chmod 777 "$work/cache/lighttpd"
  if command -v lighttpd >/dev/null; then
    lighttpd -D -f "$work/lighttpd-$mode.conf" 2>>"$work/lighttpd-$mode.err" &
    pids+=($!)
  fi
done

# busybox httpd and Python's http.server.
busybox_port=$((base + 8)) python_port=$((base + 9))
if command -v busybox >/dev/null; then
  busybox httpd -f -p "127.0.0.1:$busybox_port" -h "$root" &
  pids+=($!)
fi
python3 -m http.server --bind 127.0.0.1 --directory "$root" "$python_port" >/dev/null 2>&1 &
pids+=($!)

# squid: a caching reverse proxy in front of nginx with gzip on.
squid_port=$((base + 10))
mkdir -p "$work/squid" && chmod 777 "$work/squid"
cat >"$work/squid.conf" <<CONF
http_port 127.0.0.1:$squid_port accel defaultsite=127.0.0.1 no-vhost
cache_peer 127.0.0.1 parent $nginx_gzip 0 no-query originserver name=origin
http_access allow all
cache_peer_access origin allow all
cache_mem 64 MB
maximum_object_size_in_memory 32 MB
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
access_log none
coredump_dir $work/squid
$([ "$root_user" = yes ] && echo "cache_effective_user proxy")
CONF
if command -v squid >/dev/null; then
  squid -N -f "$work/squid.conf" >/dev/null 2>&1 &
  pids+=($!)
fi

fetch_and_compare() { # label case url curl-options
  local label=$1 case=$2 url=$3 copts=${4:-}
  local ours="$work/out.ours" theirs="$work/out.curl"
  rm -f "$ours" "$theirs"
  set +e
  "$httpget" "$url" "$ours" >/dev/null 2>"$work/httpget.err"
  local result=$?
  curl -s $copts -o "$theirs" "$url"
  set -e
  local same="differs"
  [ -f "$ours" ] && [ -f "$theirs" ] && cmp -s "$ours" "$theirs" && same="same as curl"
  # What the server sends a client that asks for no coding, as httpget asks.
  local coding
  coding=$(curl -s -H 'Accept-Encoding: identity' -D - -o /dev/null "$url" | tr -d '\r' |
    sed -n 's/^[Cc]ontent-[Ee]ncoding: *//p' | head -n 1)
  [ -n "$coding" ] && same="$same (served $coding)"
  row download "$label" "$case" "$result" "$same"
}

serve_rows() { # label port [curl-options]
  local label=$1 p=$2
  if ! wait_port "$p"; then
    row download "$label" "-" "no server" "$(tail -n 1 "$work"/logs/* 2>/dev/null | grep -v '^==>' | tail -n 1 | head -c 80)"
    return
  fi
  for f in $files; do fetch_and_compare "$label" "$f" "http://127.0.0.1:$p/$f" "${3:-}"; done
}

serve_rows "nginx" "$nginx_plain"
serve_rows "nginx, gzip on" "$nginx_gzip"
serve_rows "apache2" "$apache_plain"
serve_rows "apache2, mod_deflate" "$apache_gzip"
serve_rows "lighttpd" "$lighttpd_plain"
serve_rows "lighttpd, mod_deflate" "$lighttpd_gzip"
serve_rows "busybox httpd" "$busybox_port"
serve_rows "python http.server" "$python_port"
serve_rows "squid cache before nginx gzip" "$squid_port"
# The faulty cache: a gzip-capable client fills it, then every client gets the gzip body.
if wait_port "$nginx_cache"; then
  for f in $files; do curl -s --compressed -o /dev/null "http://127.0.0.1:$nginx_cache/$f"; done
  for f in $files; do
    fetch_and_compare "nginx cache serving gzip" "$f" "http://127.0.0.1:$nginx_cache/$f" "--compressed"
  done
fi
if wait_port "$nginx_plain"; then
  fetch_and_compare "nginx" "301 folder redirect" "http://127.0.0.1:$nginx_plain/old/moved.txt" "-L"
  fetch_and_compare "nginx" "302 file redirect" "http://127.0.0.1:$nginx_plain/moved.txt" "-L"
  for f in $files; do fetch_and_compare "nginx on [::1]" "$f" "http://[::1]:$nginx_v6/$f"; done
fi
