# Sourced by run.sh for "./run.sh [--windows] uninstall|rollback [--click]": the rollback or the
# uninstaller of an installed tree, started from its link in the installation root as a user
# starts it. The tree is made first by a clicked-through "./run.sh [--windows] update --click"
# (client 1.0 updated to 2.0: version records, links, uninstall entry). Without --click the
# program's question is shot and the program ended; with --click it is answered 是, the run is
# followed to its end (the closing box of the uninstaller confirmed) and what remains is printed:
# start.ini's version, the links, the uninstall entry, the root folder, the client started.
# Needs $windows, $mode and $click from run.sh.

source scripts/demo-click.sh # demo_click, demo_wait_for
source scripts/xvfb.sh
source scripts/wine.sh

companion_link() {
  if [ "$mode" = rollback ]; then echo TLRollback.lnk; else echo TLUnInstall.lnk; fi
}

# Visible windows of the companion programs: by process on Linux; under Wine, whose processes the
# shell starts, by name: the boxes' window title (提示, as the updater's boxes) or, for a window
# without a title, the program's name.
companion_windows() {
  xdotool search --onlyvisible --name '' 2>/dev/null | while read -r id; do
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in
      提示|TLRollback*|TLUnInstall*|*.exe) echo "$id" ;;
    esac
  done
}

# The newest visible companion window, waited for up to 60 s.
wait_for_companion_box() {
  local found=""
  for _ in $(seq 600); do
    found=$(companion_windows | tail -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}


start_from_link() {
  local link="$root/$(companion_link)"
  echo "starting $link"
  if [ -n "$windows" ]; then
    # As the shell opens a link: the program runs with what its own folder holds, no build paths.
    LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine start /unix "$link" >"$tree/work/companion.out" 2>&1
  else
    "$link" >"$tree/work/companion.out" 2>&1 &
  fi
}

show_links() {
  local links=() link
  if [ -n "$windows" ]; then
    local user="$WINEPREFIX/drive_c/users/$(id -un)"
    mapfile -t links < <( (find -L "$user/Desktop" "$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" "$root" \
      -name '*.lnk' 2>/dev/null || true) | sort -u)
    [ ${#links[@]} -eq 0 ] && { echo "(none)"; return 0; }
    "$build/wine-run.sh" "$build/demo/talvo_demo_linktarget.exe" "${links[@]}" 2>/dev/null | tr -d '\r'
  else
    mapfile -t links < <( (find "$HOME" "$root" -name '*.lnk' 2>/dev/null || true) | sort -u)
    [ ${#links[@]} -eq 0 ] && { echo "(none)"; return 0; }
    for link in "${links[@]}"; do echo "$link -> $(readlink "$link")"; done
  fi
}

show_entry() {
  if [ -n "$windows" ]; then
    local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirabo'
    LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine reg query "$key" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' ||
      echo "(no entry $key)"
    echo "--- files the system removes at the next restart:"
    wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
      tr -d '\r' | sed -n 's/.*REG_MULTI_SZ *//p' | tr -s '\\' '\\' | grep . || echo "(none)"
  else
    local entry="$XDG_CONFIG_HOME/RUZuroRuzaza/Uninstall/Mirabo.ini"
    if [ -f "$entry" ]; then cat "$entry"; else echo "(no entry $entry)"; fi
  fi
}

show_what_remains() {
  echo "--- start.ini:"
  if [ -f "$root/start.ini" ]; then
    echo "names version $(tr -d '\r' <"$root/start.ini" | sed -n 's/^ver=//p' | head -n 1)"
  else
    echo "(no start.ini)"
  fi
  echo "--- links and their targets:"
  show_links
  echo "--- uninstall entry:"
  show_entry
  echo "--- installation root $root:"
  if [ -d "$root" ]; then (cd "$root" && find . -maxdepth 2 | sort | head -n 40); else echo "(gone)"; fi
}

# The client of version 1.0 noted one more start than before the rollback.
client_started_again() {
  [ -f "$started" ] && [ "$(wc -l <"$started")" -gt "$before" ]
}

# Starts the $1 program ("rollback" or "uninstall") of the tree $root from its link and, with
# $click, answers it and follows it to its end, then prints what remains.
run_from_link() {
  local program=$1 box started before=0
  echo "=== $program from the link in $root"
  started="$root/1.0/client-started.txt"
  [ -f "$started" ] && before=$(wc -l <"$started")
  mode=$program start_from_link
  box=$(wait_for_companion_box) || { echo "the $program program showed no box" >&2; cat "$tree/work/companion.out" >&2; return 1; }
  sleep 1
  import -window "$box" "$tree/screenshot-$program-question.png"
  echo "screenshot: $tree/screenshot-$program-question.png ($(xdotool getwindowname "$box"))"
  if [ -z "$click" ]; then
    xdotool windowclose "$box" 2>/dev/null || true # closed by the window system: the program ends
    return 0
  fi
  demo_click "$box" 157 123 85 25 # 是
  if [ "$program" = uninstall ]; then
    local closing
    # The copy in the temporary folder shows its closing box once the root is gone.
    demo_wait_for 60 test ! -e "$root/start.ini" || { echo "the uninstaller left the installation" >&2; return 1; }
    sleep 2
    closing=$(wait_for_companion_box) || { echo "the uninstaller showed no closing box" >&2; return 1; }
    sleep 1
    import -window "$closing" "$tree/screenshot-uninstall-done.png"
    echo "screenshot: $tree/screenshot-uninstall-done.png"
    demo_click "$closing" 137 106 68 25 # 确定
    sleep 2
  elif demo_wait_for 30 client_started_again; then
    echo "client started: $(tail -n 1 "$started")"
  else
    echo "the client 1.0 did not start" >&2
  fi
  show_what_remains
}

use_tree_of() { # the installation root $1: its home folder, Xvfb and Wine prefix
  root=$1
  tree=$(dirname "$root")
  export HOME="$tree/home" XDG_CONFIG_HOME="$tree/home/.config" XDG_DATA_HOME="$tree/home/.local/share"
  build=build/release
  [ -n "$windows" ] && build=build/win-release
  start_xvfb "${RUN_DPI:-96}"
  trap 'stop_wine; stop_xvfb' EXIT
  [ -n "$windows" ] && start_wine "$tree/wine"
  return 0
}

run_companion_demo() {
  [ "$mode" = flow ] && { run_companion_flow; return; }
  local prepared
  prepared=$(mktemp)
  ./run.sh ${windows:+--windows} update --click | tee "$prepared"
  root=$(sed -n 's/^installation tree: \(.*\) (update mode)$/\1/p' "$prepared")
  rm -f "$prepared"
  [ -d "$root/2.0" ] || { echo "the update left no version 2.0 to start from" >&2; return 1; }
  use_tree_of "$root"
  run_from_link "$mode"
}

# "./run.sh [--windows] flow": the whole life of an installation, clicked through on the real
# windows against one update server: install 1.0, update to 2.0, roll back (client 1.0 starts
# again), update to 2.0 again, uninstall; what each step leaves is printed. The releases carry
# the vendor's updateNew.ini naming the server, so that the installed client can update itself.
publish_flow_version() {
  local version=$1
  "${DEMO_MAKE_CLIENT:-tools/demo/make-client.sh}" "$work/release-$version" "$version"
  printf '[url]\r\naddr=%s\r\nid=demo\r\n' "$DEMO_ADDR" >"$work/release-$version/updateNew.ini"
  "${DEMO_PUBLISHER_BUILD:-$build}/bin/publish" release "$work/release-$version" "$version" "$DEMO_SERVER_TREE" demo \
    --key "$DEMO_KEYS/release.key" --updater-folder "$work/updater" >/dev/null
  chmod -R go+rX "$DEMO_SERVER_TREE"
  echo "published $version"
}

# Starts the updater $1 in $mode (install or update) and clicks it through to the started client.
run_updater_clicked() {
  local updater=$1
  echo "=== $mode: $updater"
  if [ -n "$windows" ]; then
    "$build/wine-run.sh" "$updater" >"$work/program.out" 2>&1 &
  else
    "$updater" >"$work/program.out" 2>&1 &
  fi
  program=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program" | head -n 1) || {
    echo "the updater showed no window" >&2; cat "$work/program.out" >&2; return 1; }
  sleep 3
  if [ -n "$windows" ]; then follow_windows_run_to_its_end; else follow_run_to_its_end; fi
}

run_companion_flow() {
  source scripts/demo.sh
  build_demo_programs
  [ -z "$windows" ] || source scripts/demo-windows.sh
  mkdir -p build/demo
  tree=$(cd "$(mktemp -d build/demo/flow.XXXXXX)" && pwd)
  root="$tree/Download/Mirabo"
  work="$tree/work"
  click=--click
  mkdir -p "$root" "$work" "$tree/home/Desktop"
  export HOME="$tree/home" XDG_CONFIG_HOME="$tree/home/.config" XDG_DATA_HOME="$tree/home/.local/share"
  DEMO_SERVER_TREE=$(mktemp -d /tmp/talvo-demo-server.XXXXXX)
  chmod 755 "$DEMO_SERVER_TREE"
  start_xvfb "${RUN_DPI:-96}"
  trap 'stop_wine; stop_demo_server; stop_xvfb' EXIT
  start_local_server "$DEMO_SERVER_TREE" "$work/nginx" demo
  DEMO_ADDR=$LOCAL_SERVER_ADDR
  lay_out_updater_folder "$work/updater"
  publish_flow_version 1.0
  local installer
  installer=$(lay_out_install_tree)
  if [ -n "$windows" ]; then
    ship_runtime_beside "$installer"
    start_wine "$tree/wine"
    mark_host_drive_as_network
  fi
  echo "flow tree: $tree"

  mode=install run_updater_clicked "$installer"
  local installed
  installed=$(dirname "$( (find -L "$tree/home" "$tree/wine/drive_c" -name start.ini 2>/dev/null || true) | sed -n 1p)")
  [ -f "$installed/start.ini" ] || { echo "the installation left no start.ini" >&2; return 1; }
  root=$installed
  show_what_remains

  publish_flow_version 2.0
  mode=update run_updater_clicked "$root/1.0/RUZuroRuzazaDir/RUZuroRuzaza.exe"
  show_what_remains
  run_from_link rollback
  mode=update run_updater_clicked "$root/1.0/RUZuroRuzazaDir/RUZuroRuzaza.exe"
  show_what_remains
  run_from_link uninstall
}
