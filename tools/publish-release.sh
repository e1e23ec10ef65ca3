#!/usr/bin/env bash
# publish-release.sh SOURCE VERSION TREE BROKER ["release notes"]
# Publishes the client folder SOURCE as version VERSION of broker BROKER in the update-server
# tree TREE: every top-level entry of SOURCE becomes a package <entry>.zip (installed at the top
# of the version folder) under TREE/release/VERSION/, and the manifests for the update (type 0)
# and the installation (type 2) are written with each package's size and MD5. The updater's own
# manifest (type 1) is written with version 0, which offers no new updater.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 SOURCE VERSION TREE BROKER [notes]" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
version=$2
tree=$3
broker=$(printf '%s' "$4" | tr '[:upper:]' '[:lower:]') # requests arrive lower-cased
notes=${5:-}
case "$version" in ""|*/*|*\\*|.|..) echo "version must be a plain folder name" >&2; exit 2 ;; esac

release="$tree/release/$(printf '%s' "$version" | tr '[:upper:]' '[:lower:]')"
mkdir -p "$release" "$tree/brokers/$broker"
release=$(cd "$release" && pwd)

manifest="$tree/brokers/$broker/productNew.ini"
sections=$(mktemp)
trap 'rm -f "$sections"' EXIT
count=0
while IFS= read -r -d '' entry; do
  name=$(basename "$entry")
  package="$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]').zip"
  rm -f "$release/$package"
  (cd "$source_dir" && zip -q -r -X "$release/$package" "$name")
  count=$((count + 1))
  printf '[file.%d]\r\nname=%s\r\nurl=/release/%s/%s\r\nMD5=%s\r\nsize=%d\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=%s\r\n' \
    "$count" "$package" "$version" "$package" "$(md5sum "$release/$package" | cut -d' ' -f1)" \
    "$(stat -c %s "$release/$package")" "$version" >>"$sections"
done < <(find "$source_dir" -mindepth 1 -maxdepth 1 -print0 | sort -z)

{
  printf '[files]\r\nversion=%s\r\ncount=%d\r\n' "$version" "$count"
  cat "$sections"
  [ -z "$notes" ] || printf '[updateinfo]\r\n%s\r\n' "$notes"
} >"$manifest"
cp "$manifest" "$tree/brokers/$broker/install.ini"
printf '[files]\r\nversion=0\r\ncount=0\r\n' >"$tree/brokers/$broker/selfupdate.ini"
echo "published $version for broker $broker: $count packages in $release"
