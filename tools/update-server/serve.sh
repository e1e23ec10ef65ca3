#!/usr/bin/env bash
# serve.sh TREE PORT [PREFIX]
# Serves an update tree with nginx on 127.0.0.1:PORT in the foreground until stopped. PREFIX
# (default: a new temporary folder) receives the configuration, pid, logs and temporary files.
#
# TREE/brokers/<id>/productNew.ini  answer to type 0, the update manifest of broker <id>
# TREE/brokers/<id>/selfupdate.ini  answer to type 1, the updater's own manifest
# TREE/brokers/<id>/install.ini     answer to type 2, the installation manifest and sizes
# TREE/<anything else>              packages, fetched by the url of their manifest entries
#
# Started by root, nginx's workers run as an unprivileged user (SERVE_USER, default "nobody")
# that must be able to read the tree and must not be able to write it; the master alone opens
# the logs. Started by another user, the workers keep that user.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 TREE PORT [PREFIX]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
port=$2
prefix=${3:-$(mktemp -d /tmp/update-server.XXXXXX)}
mkdir -p "$prefix/temp"

user=""
if [ "$(id -u)" -eq 0 ]; then
  worker=${SERVE_USER:-nobody}
  [ "$(id -u "$worker" 2>/dev/null)" != 0 ] && id -u "$worker" >/dev/null 2>&1 || {
    echo "serve.sh: \"$worker\" is no unprivileged user to run the workers as" >&2; exit 1; }
  unreadable=$tree
  if runuser -u "$worker" -- test -r "$tree" -a -x "$tree"; then
    unreadable=$(runuser -u "$worker" -- find "$tree" ! -readable -print -quit 2>/dev/null || true)
  fi
  [ -z "$unreadable" ] || {
    echo "serve.sh: user $worker cannot read $unreadable; make the tree and its parents readable (chmod o+rX)" >&2
    exit 1; }
  writable=$(runuser -u "$worker" -- find "$tree" -writable -print -quit 2>/dev/null || true)
  [ -z "$writable" ] || { echo "serve.sh: user $worker may write $writable; the tree must be read-only to it" >&2; exit 1; }
  user="user $worker $(id -gn "$worker");"
fi
locations=$(sed 's/^/        /' "$here/locations.conf")
awk -v prefix="$prefix" -v port="$port" -v root="$tree" -v user="$user" -v locations="$locations" '
  { gsub("@PREFIX@", prefix); gsub("@PORT@", port); gsub("@ROOT@", root); gsub("@USER@", user) }
  /@LOCATIONS@/ { print locations; next }
  { print }' "$here/nginx.conf.in" >"$prefix/nginx.conf"

echo "update server: http://127.0.0.1:$port (tree $tree, logs in $prefix${user:+, workers as ${worker}})" >&2
exec /usr/sbin/nginx -p "$prefix/" -c "$prefix/nginx.conf" -e "$prefix/error.log"
