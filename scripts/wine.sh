# Sourced: start_wine PREFIX makes the Wine prefix when it is missing and starts its server, so
# that each Windows program started later costs a fraction of a second; stop_wine ends it.
# Needs DISPLAY for programs that show windows.
start_wine() {
  export WINEPREFIX="$1" WINEDEBUG="${WINEDEBUG:--all}"
  export TALVO_WINEPREFIX="$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  # Detached with its output closed: a server holding ctest's pipes would keep ctest waiting.
  wineserver -p </dev/null >/dev/null 2>&1 &
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  return 0
}
