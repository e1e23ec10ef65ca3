# Sourced by run.sh --windows: the Windows program's demo under Wine. Needs $mode, $tree, $root,
# $work, $build and $click from run.sh; the trees are laid out by scripts/demo.sh.

UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirabo'

# The folder to ship (scripts/ship-folder.sh) in the laid-out updater's folder: the program, its
# DLLs and plugins, as a vendor hands them out.
ship_runtime_beside() {
  scripts/ship-folder.sh "$build" "$work/ship" >/dev/null
  cp -r "$work/ship/." "$(dirname "$1")/"
}

# Wine shows the whole Linux file system as drive Z:, a fixed drive, which the installer would
# propose before C:; the demo's prefix marks it as the network drive it stands for.
mark_host_drive_as_network() {
  wine reg add 'HKLM\Software\Wine\Drives' /v z: /d network /f >/dev/null 2>&1
  stop_wine
  start_wine "$WINEPREFIX"
}

windows_registered() {
  wine reg query "$UNINSTALL_KEY" >/dev/null 2>&1
}

windows_ended() {
  ! kill -0 "$program" 2>/dev/null
}

# Windows of the program shown on the X server (Wine names them with the process's Unix id).
windows_shown() {
  xdotool search --onlyvisible --pid "$program" 2>/dev/null
}

windows_second_window() {
  [ "$(windows_shown | wc -l)" -ge 2 ]
}

# start.ini, the shell links with their targets as the shell's link object reads them, and the
# uninstall entry.
show_windows_results() {
  echo "--- start.ini:"
  tr -d '\r' <"$1/start.ini"
  echo "--- shortcuts (.lnk files) and their targets:"
  local links=()
  local user="$WINEPREFIX/drive_c/users/$(id -un)"
  mapfile -t links < <( (find -L "$user/Desktop" "$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" "$1" \
    -name '*.lnk' 2>/dev/null || true) | sort -u)
  [ ${#links[@]} -eq 0 ] || "$build/wine-run.sh" "$build/demo/talvo_demo_linktarget.exe" "${links[@]}" 2>/dev/null | tr -d '\r'
  echo "--- wine reg query $UNINSTALL_KEY"
  LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine reg query "$UNINSTALL_KEY" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r'
}

# A design pixel value of the main window as it was found on the screen: the window's width is
# scale(723), whatever DPI the program saw.
window_px() {
  echo $(($1 * WINDOW_WIDTH / 723))
}

# Clicks the middle of a button of the main window (window id, then x, y, width and height in
# design pixels).
windows_click() {
  xdotool mousemove --window "$1" "$(window_px $(($2 + $4 / 2)))" "$(window_px $(($3 + $5 / 2)))" click 1
}

follow_windows_run_to_its_end() {
  source scripts/demo-click.sh # demo_wait_for
  local size
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  WINDOW_WIDTH=${size%x*}
  windows_click "$window" 489 416 90 25 # 开始安装 / 升级
  if [ "$mode" = install ]; then
    demo_wait_for 120 windows_registered || { echo "the installation did not finish" >&2; exit 1; }
    sleep 2
    import -window "$window" "$tree/screenshot-install-done.png"
    echo "screenshot: $tree/screenshot-install-done.png"
    windows_click "$window" 599 416 90 25 # 完成: starts the client and ends
  else
    demo_wait_for 120 windows_second_window || { echo "the update did not finish" >&2; exit 1; }
    sleep 2
    box=$(windows_shown | grep -v "^$window\$" | tail -n 1)
    # This box keeps the window system's frame, which Wine draws itself: the button lies below
    # its caption and inside its border.
    local width height border caption
    size=$(xdotool getwindowgeometry "$box" | sed -n 's/.*Geometry: //p')
    width=${size%x*} height=${size#*x}
    border=$(((width - $(window_px 355)) / 2))
    caption=$((height - $(window_px 144) - 2 * border))
    echo "success box: ${size} with the frame (border ${border}, caption ${caption}), \"$(xdotool getwindowname "$box")\""
    import -window root "$tree/screenshot-update-done.png"
    echo "screenshot: $tree/screenshot-update-done.png"
    xdotool mousemove --window "$box" $((border + $(window_px $((137 + 34))))) \
      $((border + caption + $(window_px $((106 + 12))))) click 1 # 确定: starts the client, ends
  fi
  demo_wait_for 30 windows_ended || { echo "the program did not end" >&2; exit 1; }
  wait "$program" && echo "program ended with exit code 0" || echo "program ended with exit code $?"
  program=""
  sleep 3
  local installed="$root"
  if [ "$mode" = install ]; then
    installed=$( (find "$WINEPREFIX/drive_c" -name start.ini -newer "$work" 2>/dev/null || true) | sed -n 1p)
    installed=$(dirname "$installed")
    echo "installed into: $installed"
  fi
  local started
  started=$( (find "$installed" -name client-started.txt 2>/dev/null || true) | sed -n 1p)
  if [ -n "$started" ] && [ -s "$started" ]; then echo "client started: $(cat "$started")"; else echo "the client did not start" >&2; fi
  show_windows_results "$installed"
}
