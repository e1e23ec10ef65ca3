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
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=ON -DTALVO_RELEASE_KEY= >/dev/null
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
# profiles in FOLDER. The rest stays in bench_args.
bench_parse_options() {
  bench_pin=()
  bench_args=()
  bench_profile=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --cores) bench_pin=(taskset -c "$2"); shift 2 ;;
      --runs) bench_runs=$2; shift 2 ;;
      --profile) bench_profile=$2; shift 2 ;;
      *) bench_args+=("$1"); shift ;;
    esac
  done
}

# Written-back pages of a previous run must not slow the next one down.
settle() { sync; sleep 0.2; }
