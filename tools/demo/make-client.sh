#!/usr/bin/env bash
# make-client.sh FOLDER VERSION
# Writes a small demo client of the given version into FOLDER: TLClient.exe (a program that
# notes when it was started), Start.exe (the launcher: it reads start.ini beside it and starts
# the client of the version folder it names), a settings file and a plug-in folder.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 FOLDER VERSION" >&2; exit 2; }
folder=$1
version=$2
mkdir -p "$folder/plugins"
cat >"$folder/TLClient.exe" <<CLIENT
#!/bin/sh
# Mirabo demo client $version
echo "Mirabo client $version started \$(date '+%F %T')" >>"\$(dirname "\$0")/client-started.txt"
CLIENT
cat >"$folder/Start.exe" <<'LAUNCHER'
#!/bin/sh
# Launcher: starts path/name of the version folder path/ver named in start.ini beside it.
here=$(cd "$(dirname "$0")" && pwd)
path_key() { # the value of a key of the [path] section
  tr -d '\r' <"$here/start.ini" | awk -F= -v key="$1" '/^\[/ { inside = ($0 == "[path]") } inside && $1 == key { print substr($0, length(key) + 2); exit }'
}
ver=$(path_key ver)
name=$(path_key name)
exec "$here/$ver/${name:-TLClient.exe}" "$@"
LAUNCHER
chmod +x "$folder/TLClient.exe" "$folder/Start.exe"
printf '[view]\r\ntheme=blue\r\nversion=%s\r\n' "$version" >"$folder/default.ini"
printf 'quote plug-in of %s\n' "$version" >"$folder/plugins/quote.dll"
