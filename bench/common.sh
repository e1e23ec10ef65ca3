# Sourced by the benchmark scripts of this folder: packages, the Release build, generated
# trees, clocks and medians.

# The project's packages and the peers these benchmarks compare with.
bench_ensure_packages() {
  scripts/ensure-deps.sh
  command -v bsdtar >/dev/null && command -v taskset >/dev/null && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: libarchive-tools"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libarchive-tools util-linux >/dev/null
}

# Builds the benchmark programs in Release (and the extra targets given); sets bench_bin to
# the folder that holds them.
bench_build() {
  local build=build/release
  # Without a release key: the benchmark publishes unsigned releases (the packages still carry
  # their SHA-256, checked as with a key). ./run.sh shares this build with the demo key.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=ON -DTALVO_RELEASE_KEY:STRING=NONE >/dev/null
  cmake --build "$build" -j "${TALVO_JOBS:-4}" --target talvo-unzip talvo-updatebench publish "$@" >/dev/null
  bench_bin="$PWD/$build/bin"
}

# make_tree FOLDER FILES KIB: FILES files of KIB KiB each in folders data0000, data0001, ...
# of up to 300 files. The content is text made from random bytes, about as compressible as a
# client's programs and data (deflate keeps roughly three quarters).
make_tree() {
  local folder=$1 files=$2 kib=$3 per_folder=300 index=0 count
  mkdir -p "$folder"
  while [ "$files" -gt 0 ]; do
    count=$((files < per_folder ? files : per_folder))
    mkdir -p "$folder/$(printf 'data%04d' "$index")"
    head -c $((count * kib * 768)) /dev/urandom | base64 -w0 |
      split -b $((kib * 1024)) -d -a 5 - "$folder/$(printf 'data%04d' "$index")/file"
    files=$((files - count))
    index=$((index + 1))
  done
}

now_ns() { date +%s%N; }
seconds_since() { awk -v ns=$(($(now_ns) - $1)) 'BEGIN { printf "%.3f", ns / 1e9 }'; }
# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

# Options shared by the benchmarks: --cores LIST pins every timed command to those CPUs
# (taskset -c LIST); --runs N sets the number of paired runs; --profile FOLDER asks for
# profiles in FOLDER; --writer MB has another program write MB megabytes during each timed run;
# --mask-sha runs the digests as on a processor without the SHA instructions.
# The rest stays in bench_args.
bench_parse_options() {
  bench_pin=()
  bench_args=()
  bench_profile=""
  bench_writer_mb=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --cores) bench_pin=(taskset -c "$2"); shift 2 ;;
      --runs) bench_runs=$2; shift 2 ;;
      --profile) bench_profile=$2; shift 2 ;;
      --writer) bench_writer_mb=$2; shift 2 ;;
      # As on a processor without the SHA instructions: libcrypto's capability mask, bit 29
      # of the extended features word.
      --mask-sha) export OPENSSL_ia32cap=":~0x20000000"; shift ;;
      *) bench_args+=("$1"); shift ;;
    esac
  done
}

# Written-back pages of a previous run must not slow the next one down.
settle() { sync; sleep 0.2; }

# start_writer FILE: when --writer was given, another program starts writing bench_writer_mb
# megabytes into FILE (into the page cache, as a busy machine does); stop_writer waits for it
# and removes the file.
start_writer() {
  bench_writer_pid=""
  [ "${bench_writer_mb:-0}" -gt 0 ] || return 0
  dd if=/dev/zero of="$1" bs=1M count="$bench_writer_mb" status=none &
  bench_writer_pid=$!
  bench_writer_file=$1
}
stop_writer() {
  [ -n "${bench_writer_pid:-}" ] || return 0
  wait "$bench_writer_pid" || true
  rm -f "$bench_writer_file"
  bench_writer_pid=""
}
