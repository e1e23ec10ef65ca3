# Sourced by run.sh: a demo release on a local update server and the trees the updater starts in.
source scripts/localserver.sh
# Needs $build (the build folder), $root (the installation tree to lay out) and $work (a scratch
# folder of the run).

# The demo's release key pair, made once and kept for later runs; the updater is built with its
# public key, the demo releases are signed with its secret key.
DEMO_KEYS=build/demo/keys

# Builds into BUILD with the demo's release key (making the key with the freshly built publisher
# the first time).
build_with_demo_key() {
  local build_dir=$1
  shift
  if [ ! -f "$DEMO_KEYS/release.pub" ]; then
    scripts/build.sh "$build_dir" "$@"
    "$build_dir/bin/publish" keygen "$DEMO_KEYS" >/dev/null
  fi
  scripts/build.sh "$build_dir" "$@" -DTALVO_RELEASE_KEY="$PWD/$DEMO_KEYS/release.pub"
}

# Builds the demo's programs with the demo's release key and sets $build to the updater's build:
# with --windows ($windows set) the Windows build, whose releases the Linux publisher of
# build/release signs, else the Linux Release build.
build_demo_programs() {
  if [ -n "${windows:-}" ]; then
    DEMO_PUBLISHER_BUILD=build/release
    build_with_demo_key "$DEMO_PUBLISHER_BUILD" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF
    build=build/win-release
    scripts/build-windows.sh "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF \
      -DTALVO_RELEASE_KEY="$PWD/$DEMO_KEYS/release.pub"
    export DEMO_MAKE_CLIENT=scripts/make-windows-client.sh
  else
    build=build/release
    build_with_demo_key "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF
  fi
}

# Publishes the signed demo releases 1.0 and then 2.0 for broker "demo" (2.0 keeps the packages
# 1.0 published unchanged, so an update fetches only the changed ones) and serves them on
# 127.0.0.1; sets DEMO_ADDR.
start_demo_server() {
  local version notes
  # Workers of a server started by root run as an unprivileged user, who must reach the tree:
  # it lies below /tmp, since the checkout may sit in a private home folder such as /root.
  DEMO_SERVER_TREE=$(mktemp -d /tmp/talvo-demo-server.XXXXXX)
  chmod 755 "$DEMO_SERVER_TREE"
  printf '新增条件单；\n行情窗口支持分屏。\n' >"$work/notes-2.0.txt"
  lay_out_updater_folder "$work/updater"
  for version in 1.0 2.0; do
    notes=()
    [ "$version" = 2.0 ] && notes=(--notes "$work/notes-2.0.txt")
    "${DEMO_MAKE_CLIENT:-tools/demo/make-client.sh}" "$work/release-$version" "$version"
    "${DEMO_PUBLISHER_BUILD:-$build}/bin/publish" release "$work/release-$version" "$version" "$DEMO_SERVER_TREE" demo \
      --key "$DEMO_KEYS/release.key" --updater-folder "$work/updater" "${notes[@]}" >/dev/null
    cp "$DEMO_SERVER_TREE/brokers/demo/productNew.ini" "$work/productNew-$version.ini"
  done
  chmod -R go+rX "$DEMO_SERVER_TREE"
  start_local_server "$DEMO_SERVER_TREE" "$work/nginx" demo || return 1
  DEMO_ADDR=$LOCAL_SERVER_ADDR
}

# The updater folder every demo release ships: the updater, the launcher, the rollback and the
# uninstaller of the build, with the DLLs and Qt plugins of a Windows build beside them.
lay_out_updater_folder() {
  local folder=$1 plugins
  mkdir -p "$folder"
  cp "$build"/bin/{RUZuroRuzaza,Start,TLRollback,TLUnInstall}.exe "$folder/"
  if compgen -G "$build/bin/*.dll" >/dev/null; then
    cp "$build"/bin/*.dll "$folder/"
    for plugins in platforms styles; do
      [ -d "$build/bin/$plugins" ] && cp -r "$build/bin/$plugins" "$folder/"
    done
  fi
  return 0
}

stop_demo_server() {
  stop_local_server
  [ -n "${DEMO_SERVER_TREE:-}" ] && rm -rf "$DEMO_SERVER_TREE"
  DEMO_SERVER_TREE=""
  return 0
}

# The installer as it is shipped: its own folder (the updater folder of the releases) with
# Load.ini naming the server. Prints the updater's path.
lay_out_install_tree() {
  local updater_dir="$root/RUZuroRuzazaDir"
  mkdir -p "$updater_dir"
  cp -r "$work/updater/." "$updater_dir/"
  printf '[url]\r\naddr=%s\r\nid=demo\r\n' "$DEMO_ADDR" >"$updater_dir/Load.ini"
  echo "$updater_dir/RUZuroRuzaza.exe"
}

# Version 1.0 of the demo client installed in the new layout, with the launcher in the root.
# Prints the updater's path.
lay_out_update_tree() {
  local client="$root/1.0"
  cp -a "$work/release-1.0" "$client"
  cp "$work/productNew-1.0.ini" "$client/productNew.ini"
  printf '[Structure]\r\nval=isNewDirStructure\r\n' >"$client/IsNewDirConstructure.ini"
  printf '[url]\r\naddr=%s\r\nid=demo\r\n' "$DEMO_ADDR" >"$client/updateNew.ini"
  printf '[account]\r\nlast=8801\r\n' >"$client/trader.ini"
  mkdir -p "$client/RUZuroRuzazaDir"
  cp -r "$work/updater/." "$client/RUZuroRuzazaDir/"
  cp "$client/Start.exe" "$root/TLClient.exe"
  printf '[path]\r\nver=1.0\r\nname=TLClient.exe\r\n' >"$root/start.ini"
  echo "$client/RUZuroRuzazaDir/RUZuroRuzaza.exe"
}
