#!/bin/bash
# Usage: with-desktop-session COMMAND [ARGS...]
# Runs COMMAND inside Xvfb, a private D-Bus session and an unlocked keyring,
# with every XDG folder in a temporary place.
set -euo pipefail
if [ -z "${_DESKTOP_SESSION_INNER:-}" ]; then
  export _DESKTOP_SESSION_INNER=1
  SESSION_TMP=$(mktemp -d); trap 'rm -rf "$SESSION_TMP"' EXIT
  export XDG_RUNTIME_DIR="$SESSION_TMP/run" XDG_CACHE_HOME="$SESSION_TMP/cache" \
         XDG_CONFIG_HOME="$SESSION_TMP/config" XDG_DATA_HOME="$SESSION_TMP/data" NO_AT_BRIDGE=1 \
         HOME="$SESSION_TMP/home"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME"
  unset DISPLAY WAYLAND_DISPLAY
  dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
  exit $?
fi
printf 'test-keyring-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
if [ -x /usr/lib/notification-daemon/notification-daemon ]; then
  /usr/lib/notification-daemon/notification-daemon >/dev/null 2>&1 & NOTIFY_PID=$!
fi
set +e; "$@"; rc=$?
[ -n "${NOTIFY_PID:-}" ] && kill "$NOTIFY_PID" 2>/dev/null
exit $rc
