#!/usr/bin/env bash
# scripts/make-windows-client.sh FOLDER VERSION
# The demo client of tools/demo/make-client.sh with its two programs built for Windows: the
# client (TLClient.exe) and the launcher (Start.exe) of build/win-release/demo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tools/demo/make-client.sh "$1" "$2"
cp "${WINDOWS_DEMO_BUILD:-$here/build/win-release}/demo/talvo_demo_client.exe" "$1/TLClient.exe"
cp "${WINDOWS_DEMO_BUILD:-$here/build/win-release}/demo/talvo_demo_launcher.exe" "$1/Start.exe"
