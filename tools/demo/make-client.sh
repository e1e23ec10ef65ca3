#!/usr/bin/env bash
# make-client.sh FOLDER VERSION
# Writes a small demo client of the given version into FOLDER: TLClient.exe (a program that
# notes when it was started), Start.exe (the project's launcher, which reads start.ini beside it
# and starts the client of the version folder it names; DEMO_LAUNCHER, by default the one of
# build/release), a settings file and a plug-in folder.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 FOLDER VERSION" >&2; exit 2; }
folder=$1
version=$2
# Without DEMO_LAUNCHER: the launcher of the Release build, else of any Linux build of the project.
here=$(cd "$(dirname "$0")/../.." && pwd)
launcher=${DEMO_LAUNCHER:-}
if [ -z "$launcher" ]; then
  for candidate in "$here/build/release/bin/Start.exe" "$here"/build/*/bin/Start.exe; do
    if [ -f "$candidate" ] && ! head -c 2 "$candidate" | grep -q MZ; then launcher=$candidate; break; fi
  done
fi
[ -f "$launcher" ] || { echo "$0: no launcher Start.exe built (build the project first, or set DEMO_LAUNCHER)" >&2; exit 1; }
mkdir -p "$folder/plugins"
cat >"$folder/TLClient.exe" <<CLIENT
#!/bin/sh
# Mirabo demo client $version
echo "Mirabo client $version started \$(date '+%F %T')" >>"\$(dirname "\$0")/client-started.txt"
CLIENT
cp "$launcher" "$folder/Start.exe"
chmod +x "$folder/TLClient.exe" "$folder/Start.exe"
printf '[view]\r\ntheme=blue\r\nversion=%s\r\n' "$version" >"$folder/default.ini"
printf 'quote plug-in of %s\n' "$version" >"$folder/plugins/quote.dll"
