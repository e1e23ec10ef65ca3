# Sourced by scripts/screenshots.sh --windows: windows_ui_shots FOLDER saves every page state of
# the dialog and the message box of each kind as the Windows program shows them under Wine, at
# the prefix's DPI of 96 and of 144, with the picture program of the Windows build (build/win).
windows_ui_shots() {
  local out=$1 build=build/win dpi
  scripts/build-windows.sh "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  source scripts/xvfb.sh
  source scripts/wine.sh
  trap 'stop_wine || true; stop_xvfb || true' EXIT
  for dpi in 96 144; do
    start_xvfb "$dpi"
    start_wine "$PWD/$build/wineprefix-shots"
    set_wine_dpi "$dpi"
    "$build/wine-run.sh" "$build/tests/ui/talvo_uishots.exe" "Z:$out" "-${dpi}dpi" 2>/dev/null | tr -d '\r' |
      sed 's|^Z:||; s|\\|/|g'
    stop_wine
    stop_xvfb
  done
}
