#!/usr/bin/env bash
# serve.sh TREE PORT [PREFIX]
# Serves an update tree with nginx on 127.0.0.1:PORT in the foreground until stopped. PREFIX
# (default: a new temporary folder) receives the configuration, pid, logs and temporary files.
#
# TREE/brokers/<id>/productNew.ini  answer to type 0, the update manifest of broker <id>
# TREE/brokers/<id>/selfupdate.ini  answer to type 1, the updater's own manifest
# TREE/brokers/<id>/install.ini     answer to type 2, the installation manifest and sizes
# TREE/<anything else>              packages, fetched by the url of their manifest entries
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 TREE PORT [PREFIX]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$1" && pwd)
port=$2
prefix=${3:-$(mktemp -d /tmp/update-server.XXXXXX)}
mkdir -p "$prefix/temp"

user=""
# A master started by root runs its workers as "nobody", who may not read the tree.
[ "$(id -u)" -eq 0 ] && user="user root;"
locations=$(sed 's/^/        /' "$here/locations.conf")
awk -v prefix="$prefix" -v port="$port" -v root="$tree" -v user="$user" -v locations="$locations" '
  { gsub("@PREFIX@", prefix); gsub("@PORT@", port); gsub("@ROOT@", root); gsub("@USER@", user) }
  /@LOCATIONS@/ { print locations; next }
  { print }' "$here/nginx.conf.in" >"$prefix/nginx.conf"

echo "update server: http://127.0.0.1:$port (tree $tree, logs in $prefix)" >&2
exec /usr/sbin/nginx -p "$prefix/" -c "$prefix/nginx.conf" -e "$prefix/error.log"
