#!/bin/bash
# Installs what is missing, builds, and runs Orvane Player: the window when
# a display is there, the headless server otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/orvane-player "$@"
else
  echo "No display: starting the headless server (open the printed address in a browser)."
  exec ./build/orvane-player --headless "$@"
fi
