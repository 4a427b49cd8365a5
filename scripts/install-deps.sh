#!/bin/bash
# Installs what the build and the tests need on Debian 12 and is quick when
# everything is already there. Runs as root (or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3 libcurl4-openssl-dev nlohmann-json3-dev libexpat1-dev libre2-dev libpcre2-dev
  zlib1g-dev libssl-dev libasio-dev libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  libvlc-dev libvlc-bin vlc-plugin-base vlc-plugin-video-output
  libsecret-1-dev libsecret-tools gnome-keyring libnotify-dev libnotify-bin notification-daemon
  libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 at-spi2-core
  ffmpeg mpv chromium fonts-liberation fonts-dejavu-core
  imagemagick x11-utils socat tinyproxy nodejs npm
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
# node and npm may come from elsewhere than Debian's packages; keep what works.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# tinyproxy's package starts a system-wide daemon; the tests start their own.
if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now tinyproxy >/dev/null 2>&1 || true; fi
pkill -x tinyproxy 2>/dev/null || true

if [ -f web/package.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
