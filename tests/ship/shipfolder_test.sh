#!/usr/bin/env bash
# tests/ship/shipfolder_test.sh BUILD_DIR PROGRAM...
# The folder to ship, made from the build by scripts/ship-folder.sh: exactly the programs (file
# names), their DLLs and the two Qt plugins; nothing carries symbols or debug sections; every
# DLL any of its files imports is in the folder or is one of Windows' own.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build=$1
shift
dist=$(mktemp -d)
trap 'rm -rf -- "$dist"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

listing=$("$source_dir/scripts/ship-folder.sh" "$build" "$dist/ship")
echo "$listing"
folder="$dist/ship"

expected=("$@"
  Qt5Core.dll Qt5Gui.dll Qt5Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
  zlib1.dll libzip.dll libsodium-23.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll)
actual=$(sed '$d' <<<"$listing")
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "the folder holds other files:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"

# Windows' own DLLs the programs and plugins may import (in System32 of every supported system).
system_dlls=(kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
  ws2_32.dll comdlg32.dll imm32.dll winmm.dll uxtheme.dll dwmapi.dll version.dll netapi32.dll
  userenv.dll mpr.dll wtsapi32.dll shlwapi.dll msvcrt.dll bcrypt.dll crypt32.dll setupapi.dll
  winspool.drv opengl32.dll d3d9.dll d3d11.dll dxgi.dll ntdll.dll secur32.dll iphlpapi.dll)
present=" $(cd "$folder" && find . -type f -name '*.dll' -printf '%f ' | tr '[:upper:]' '[:lower:]')"
while IFS= read -r file; do
  sections=$(x86_64-w64-mingw32-objdump -h "$folder/$file")
  grep -q '\.debug_' <<<"$sections" && fail "$file keeps debug sections"
  x86_64-w64-mingw32-objdump -t "$folder/$file" | grep -q '^\[' && fail "$file keeps its symbol table"
  while IFS= read -r dll; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    case "$present${system_dlls[*]} " in *" $lower "*) ;; *) fail "$file imports $dll, which is not in the folder" ;; esac
  done < <(x86_64-w64-mingw32-objdump -p "$folder/$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(grep -E '\.(exe|dll)$' <<<"$actual")

[ "$failures" -eq 0 ] && echo "the folder to ship is complete: $(tail -n 1 <<<"$listing")"
[ "$failures" -eq 0 ]
