#!/usr/bin/env bash
# scripts/container-check.sh [--no-dns] [command]
# Runs a command (default: "./test.sh && ./run.sh install --click") as root in a fresh Debian
# bookworm system whose root is an overlay filesystem, as a container gives: a minimal debootstrap
# tree (made once and kept as the read-only lower layer), a new overlay over it for every run,
# /proc, /sys, /dev and /dev/pts bound, /etc/hosts naming only localhost, a clone of the current
# branch beside a copy of ../shared. With --no-dns the command runs a second time with no name
# server at all, so /etc/hosts is the only source of names. Needs root and debootstrap.
# TALVO_CONTAINER_DIR (default /var/tmp/talvo-container) holds the trees; TALVO_CHECK_REF checks
# out another commit in the clone (default: the commit checked out here); TALVO_JOBS is passed in.
set -euo pipefail
cd "$(dirname "$0")/.."

no_dns=""
if [ "${1:-}" = --no-dns ]; then no_dns=1; shift; fi
command="${1:-./test.sh && ./run.sh install --click}"
[ "$(id -u)" -eq 0 ] || { echo "container-check: needs root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "container-check: needs debootstrap" >&2; exit 2; }
[ -d ../shared ] || { echo "container-check: ../shared is missing" >&2; exit 2; }

dir="${TALVO_CONTAINER_DIR:-/var/tmp/talvo-container}"
base="$dir/base"
run="$dir/run.$$"
merged="$run/merged"
head=$(git rev-parse HEAD)
checkout=$(basename "$PWD")

# The machine's own Debian mirror, from either format of the apt sources.
mirror() {
  local first_uri='{ for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; exit } }'
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk "$first_uri" || true)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk "$first_uri" || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

if [ ! -x "$base/bin/bash" ]; then
  mkdir -p "$dir"
  rm -rf --one-file-system "$base.partial" # left by a run that failed half way
  debootstrap --variant=minbase bookworm "$base.partial" "$(mirror)"
  mv "$base.partial" "$base"
fi

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || umount -l "${mounted[$i]}" || true; done
  # Never delete through a mount still in place (the bound /dev, /proc, /sys are the machine's).
  if awk -v run="$run" '$5 == run || index($5, run "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "container-check: mounts left below $run; not deleting it" >&2
    return
  fi
  rm -rf --one-file-system "$run"
}
trap cleanup EXIT
mount_at() { # mount_at <target> <mount arguments...>
  local target="$1"
  shift
  mount "$@" "$target"
  mounted+=("$target")
}

mkdir -p "$run/upper" "$run/work" "$merged"
mount_at "$merged" -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work"
for fs in proc sys dev dev/pts; do
  mount_at "$merged/$fs" --bind "/$fs"
done

printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$merged/etc/hosts"
mkdir -p "$merged/root/src"
git clone -q --no-checkout "$PWD" "$merged/root/src/$checkout"
git -C "$merged/root/src/$checkout" checkout -q "${TALVO_CHECK_REF:-$head}"
cp -a ../shared "$merged/root/src/shared"

in_container() {
  chroot "$merged" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 TALVO_JOBS="${TALVO_JOBS:-4}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/src/$checkout && $1"
}

echo "container-check: root filesystem: $(chroot "$merged" /usr/bin/stat -f -c %T /)"
echo "container-check: running: $command"
in_container "$command"
if [ -n "$no_dns" ]; then
  : >"$merged/etc/resolv.conf"
  echo "container-check: no name server; running again: $command"
  in_container "$command"
fi
echo "container-check: passed"
