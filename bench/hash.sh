#!/usr/bin/env bash
# MB/s of each SHA-256 and MD5 implementation the program can use, on this processor, and of
# the package hasher that a download feeds (both digests on workers).
#
# Usage: bench/hash.sh [--cores LIST] [--runs N] [MB, default 128]
# The system's digests and the package hasher are measured again with the processor's SHA
# instructions masked (OPENSSL_ia32cap), which is what a processor without them runs. Builds Release in
# build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
bench_runs=5
bench_parse_options "$@"
megabytes=${bench_args[0]:-128}

bench_ensure_packages
bench_build talvo-hashbench

flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
has() { [[ " $flags " == *" $1 "* ]] && echo yes || echo no; }
echo "processor: $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "SHA instructions (sha_ni): $(has sha_ni), AVX2: $(has avx2); $megabytes MB in 4 KiB pieces, median of $bench_runs"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
"${bench_pin[@]}" "$bench_bin/talvo-hashbench" "$megabytes" "$bench_runs"
echo "--- the system's digests with the SHA instructions masked:"
# Bit 29 of the extended features word: the SHA extensions.
OPENSSL_ia32cap=":~0x20000000" "${bench_pin[@]}" "$bench_bin/talvo-hashbench" --system-only "$megabytes" "$bench_runs" |
  sed 's/system digest /system, no SHA /; s/package hasher /package hasher, no SHA /'
