#!/usr/bin/env bash
# scripts/make-windows-client.sh FOLDER VERSION
# The demo client of tools/demo/make-client.sh with its two programs built for Windows: the
# client (TLClient.exe, build/win-release/demo) and the project's launcher (Start.exe,
# build/win-release/bin).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
windows_build=${WINDOWS_DEMO_BUILD:-$here/build/win-release}
DEMO_LAUNCHER="$windows_build/bin/Start.exe" tools/demo/make-client.sh "$1" "$2"
cp "$windows_build/demo/talvo_demo_client.exe" "$1/TLClient.exe"
