# Sourced by run.sh --windows: the Windows program's demo under Wine. Needs $mode, $tree, $root,
# $work, $build and $click from run.sh; the trees are laid out by scripts/demo.sh.

UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirabo'

# The DLLs and the platform plugin beside the laid-out updater, as the shipped folder has them.
ship_runtime_beside() {
  local folder
  folder=$(dirname "$1")
  cp "$build"/bin/*.dll "$folder/"
  cp -r "$build/bin/platforms" "$folder/"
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

# What the shell links say, read back with the shell's own link object (the updater's platform
# layer is not in this script's reach, so the target is printed by Windows' own cmd).
show_windows_results() {
  local desktop programs
  desktop=$(wine cmd /c 'echo %USERPROFILE%\Desktop' 2>/dev/null | tr -d '\r')
  echo "--- start.ini:"
  tr -d '\r' <"$1/start.ini"
  echo "--- shortcuts (.lnk files):"
  find "$WINEPREFIX/drive_c/users" "$1" -name '*.lnk' 2>/dev/null | sed "s|^| |"
  echo "--- wine reg query $UNINSTALL_KEY"
  wine reg query "$UNINSTALL_KEY" 2>/dev/null | tr -d '\r'
}

follow_windows_run_to_its_end() {
  source scripts/demo-click.sh # demo_click, demo_wait_for, demo_factor
  demo_click "$window" 489 416 90 25 # 开始安装 / 升级
  if [ "$mode" = install ]; then
    demo_wait_for 120 windows_registered || { echo "the installation did not finish" >&2; exit 1; }
    sleep 2
    import -window "$window" "$tree/screenshot-install-done.png"
    echo "screenshot: $tree/screenshot-install-done.png"
    demo_click "$window" 599 416 90 25 # 完成: starts the client and ends
  else
    demo_wait_for 120 windows_second_window || { echo "the update did not finish" >&2; exit 1; }
    sleep 2
    box=""
    for candidate in $(windows_shown | grep -v "^$window\$"); do # the box: 355 x 144 at 96 DPI
      xdotool getwindowgeometry "$candidate" | grep -q "Geometry: 355x144" && box=$candidate
    done
    [ -n "$box" ] || box=$(windows_shown | grep -v "^$window\$" | tail -n 1)
    for candidate in $(windows_shown); do
      echo "window $candidate: $(xdotool getwindowname "$candidate"), $(xdotool getwindowgeometry "$candidate" | tr '\n' ' ')"
    done
    import -window root "$tree/screenshot-update-done.png"
    echo "screenshot: $tree/screenshot-update-done.png"
    demo_click "$box" 137 106 68 25 # the success box's button: starts the client and ends
  fi
  demo_wait_for 30 windows_ended || { echo "the program did not end" >&2; exit 1; }
  wait "$program" && echo "program ended with exit code 0" || echo "program ended with exit code $?"
  program=""
  sleep 3
  local installed="$root"
  [ "$mode" = install ] && installed=$(find "$WINEPREFIX/drive_c" "$root" -name start.ini -newer "$work" 2>/dev/null | head -n 1 | xargs -r dirname)
  local started
  started=$(find "$installed" -name client-started.txt 2>/dev/null | head -n 1)
  if [ -n "$started" ] && [ -s "$started" ]; then echo "client started: $(cat "$started")"; else echo "the client did not start" >&2; fi
  show_windows_results "$installed"
}
