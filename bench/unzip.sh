#!/usr/bin/env bash
# The program's zipper (talvo-unzip, the unpacking step's extraction) against unzip and bsdtar
# on the same archive: paired runs into fresh folders, medians, ratios of the times.
#
# Usage: bench/unzip.sh [--cores LIST] [--runs N] [FILES, default 3000] [KIB, default 100]
# The archive holds FILES files of KIB KiB each (generated text, deflated by zip). --cores 0,1
# pins the three extractors to those CPUs. Builds Release in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
bench_runs=5
bench_parse_options "$@"
files=${bench_args[0]:-3000}
kib=${bench_args[1]:-100}

bench_ensure_packages
bench_build

work=$(mktemp -d /tmp/talvo-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "Generating $files files of $kib KiB and their archive ..."
make_tree "$work/source" "$files" "$kib"
(cd "$work/source" && zip -q -r -X "$work/package.zip" .)
echo "archive: $(du -m "$work/package.zip" | cut -f1) MB packed, $(du -sm "$work/source" | cut -f1) MB unpacked"

# run_one NAME: extracts the archive into a fresh folder with one extractor; prints seconds.
run_one() {
  local out="$work/out-$1" start
  rm -rf "$out"
  mkdir -p "$out"
  settle
  start=$(now_ns)
  case "$1" in
    ours) "${bench_pin[@]}" "$bench_bin/talvo-unzip" "$work/package.zip" "$out" ;;
    unzip) "${bench_pin[@]}" unzip -q "$work/package.zip" -d "$out" ;;
    bsdtar) "${bench_pin[@]}" bsdtar -xf "$work/package.zip" -C "$out" ;;
  esac
  seconds_since "$start"
}

# The zipper's result must be the archive's content.
run_one ours >/dev/null
diff -r -q "$work/source" "$work/out-ours" >/dev/null || { echo "talvo-unzip: the extracted tree differs" >&2; exit 1; }

declare -A times=([ours]="" [unzip]="" [bsdtar]="")
order=(ours unzip bsdtar)
echo "$bench_runs paired runs${bench_pin[*]:+ under ${bench_pin[*]}} ..."
for run in $(seq "$bench_runs"); do
  # Each run starts with another extractor, so none always follows the same one.
  for tool in "${order[@]}"; do
    times[$tool]+=" $(run_one "$tool")"
  done
  order=("${order[@]:1}" "${order[0]}")
  echo "  run $run: ${times[ours]##* } ours, ${times[unzip]##* } unzip, ${times[bsdtar]##* } bsdtar"
done

ours=$(median ${times[ours]})
unzip=$(median ${times[unzip]})
bsdtar=$(median ${times[bsdtar]})
echo
printf '%-12s %10s\n' "extractor" "median s"
printf '%-12s %10s\n' "talvo-unzip" "$ours" "unzip" "$unzip" "bsdtar" "$bsdtar"
echo
echo "time ratio talvo-unzip / unzip:  $(ratio "$ours" "$unzip")"
echo "time ratio talvo-unzip / bsdtar: $(ratio "$ours" "$bsdtar")"
echo "(1.00 is the peer's time; below 1.00 is faster)"
