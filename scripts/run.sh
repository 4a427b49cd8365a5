#!/bin/bash
# Installs what running needs (asking for sudo for the packages when it is
# not root), builds, and runs Orvane Player as the calling user: the window
# when a display is there, the headless server otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/as-caller.sh
bash scripts/install-deps.sh --run
# The tests and benchmarks are built by the test command only.
as_caller bash scripts/build.sh build -DORVANE_BUILD_TESTS=OFF
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  as_caller ./build/orvane-player "$@"
else
  echo "No display: starting the headless server (open the printed address in a browser)."
  as_caller ./build/orvane-player --headless "$@"
fi
