# Sourced: start_wine PREFIX makes the Wine prefix when it is missing and starts its server, so
# that each Windows program started later costs a fraction of a second; stop_wine ends it.
# Needs DISPLAY for programs that show windows.
# No menu entries on this machine for the shortcuts the programs make: Wine's menu builder would
# also read the programs the links name, from a process outside their tree, after the program
# ended, holding files of a tree a test is about to lay out again. Also used by the build's
# wine-run.sh.
disable_wine_menu_builder() {
  case "${WINEDLLOVERRIDES:-}" in
    *winemenubuilder*) ;;
    *) export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d" ;;
  esac
}

start_wine() {
  export WINEPREFIX="$1" WINEDEBUG="${WINEDEBUG:--all}"
  disable_wine_menu_builder
  export TALVO_WINEPREFIX="$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  # Detached with its output closed: a server holding ctest's pipes would keep ctest waiting.
  wineserver -p </dev/null >/dev/null 2>&1 &
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # A program that crashes ends with its backtrace on its console instead of waiting behind
  # Wine's crash dialog for a click nobody gives (a test would hang until its time-out).
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  return 0
}

# Windows programs take their DPI from the prefix's LogPixels, not from the X server: sets it for
# the programs started from now on (the server is restarted, so that none keeps the old value).
set_wine_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  stop_wine
  start_wine "$WINEPREFIX"
}
