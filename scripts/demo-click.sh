# Sourced by run.sh --click: presses the page's main button on the real window, follows the run
# to its end, takes the screenshots of the finished state and ends the program the way a user
# would. Needs $mode, $window, $program, $tree, $root, $work and RUN_DPI from run.sh.

# The dialog's scale factor at the X server's DPI, in hundredths.
demo_factor() {
  local dpi="${RUN_DPI:-96}"
  if [ "$dpi" -lt 106 ]; then echo 100; elif [ "$dpi" -lt 135 ]; then echo 125
  elif [ "$dpi" -lt 154 ]; then echo 150; elif [ "$dpi" -lt 173 ]; then echo 175; else echo 200; fi
}

# Clicks the middle of a button given in design pixels (x, y, width, height) of a window.
demo_click() {
  local target=$1 x=$2 y=$3 w=$4 h=$5 f
  f=$(demo_factor)
  xdotool mousemove --window "$target" $(((x + w / 2) * f / 100)) $(((y + h / 2) * f / 100)) click 1
}

# Waits until the command succeeds, for at most the given seconds of the clock (however long
# each try of the command takes).
demo_wait_for() { # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

demo_second_window() {
  [ "$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l)" -ge 2 ]
}

demo_registered() {
  compgen -G "$XDG_CONFIG_HOME/RUZuroRuzaza/Uninstall/*.ini" >/dev/null
}

demo_ended() {
  ! kill -0 "$program" 2>/dev/null
}

follow_run_to_its_end() {
  demo_click "$window" 489 416 90 25 # 开始安装 / 升级
  if [ "$mode" = install ]; then
    demo_wait_for 60 demo_registered || { echo "the installation did not finish" >&2; exit 1; }
    sleep 1
    import -window "$window" "$tree/screenshot-install-done.png"
    echo "screenshot: $tree/screenshot-install-done.png"
    demo_click "$window" 599 416 90 25 # 完成: starts the client and ends
    started=$(find "$HOME" -name client-started.txt | head -n 1)
  else
    demo_wait_for 60 demo_second_window || { echo "the update did not finish" >&2; exit 1; }
    sleep 1
    box=$(xdotool search --onlyvisible --pid "$program" | grep -v "^$window\$" | head -n 1)
    import -window root "$tree/screenshot-update-done.png"
    echo "screenshot: $tree/screenshot-update-done.png"
    demo_click "$box" 137 106 68 25 # the success box's button: starts the client and ends
    started="$root/2.0/client-started.txt"
  fi
  demo_wait_for 20 demo_ended || { echo "the program did not end" >&2; exit 1; }
  wait "$program" && echo "program ended with exit code 0" || echo "program ended with exit code $?"
  program=""
  demo_wait_for 10 test -s "$started" || true
  if [ -s "$started" ]; then echo "client started: $(cat "$started")"; else echo "the client did not start" >&2; exit 1; fi
}
