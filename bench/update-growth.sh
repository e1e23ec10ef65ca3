#!/usr/bin/env bash
# How the time of an update grows with the number of files: bench/update.sh at each count
# (default 300, 3000 and 30000 files of 100 KiB), one table of the medians.
#
# Usage: bench/update-growth.sh [--cores LIST] [--runs N] [--writer MB] [--mask-sha] [COUNT...]
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
counts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cores | --runs | --writer) options+=("$1" "$2"); shift 2 ;;
    --mask-sha) options+=("$1"); shift ;;
    *) counts+=("$1"); shift ;;
  esac
done
[ ${#counts[@]} -gt 0 ] || counts=(300 3000 30000)

rows=()
for count in "${counts[@]}"; do
  echo "== $count files =="
  output=$(bench/update.sh "${options[@]}" "$count" 100 | tee /dev/stderr)
  median_of() { awk -v name="$1" -v column="$2" '$1 == name { print $column }' <<<"$output"; }
  rows+=("$(printf '%-8s %9s %9s %9s %9s %9s %10s %8s' "$count" \
    "$(median_of download 2)" "$(median_of unpack 2)" "$(median_of place 2)" "$(median_of finish 2)" \
    "$(median_of total 2)" "$(median_of total 4)" "$(median_of total 5)")")
done
echo
printf '%-8s %9s %9s %9s %9s %9s %10s %8s\n' "files" "download" "unpack" "place" "finish" "ours s" "peer s" "ratio"
printf '%s\n' "${rows[@]}"
echo "(seconds, medians; peer = curl + unzip + cp -r; ratio = ours / peer)"
