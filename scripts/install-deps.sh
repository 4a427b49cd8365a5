#!/bin/bash
# Installs what is missing on Debian 12 and is quick when everything is
# already there: with --run, what building and running the program needs;
# without it, that plus the test tools. Asks for sudo itself for the
# packages when it is not root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/as-caller.sh

# Building and running the program.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config nodejs npm
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libexpat1-dev libre2-dev libpcre2-dev
  zlib1g-dev libssl-dev libasio-dev libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  libvlc-dev libvlc-bin vlc-plugin-base vlc-plugin-video-output
  libsecret-1-dev libnotify-dev
  ffmpeg mpv fonts-dejavu-core
)
# The tests: a private display, session bus, keyring and notification
# daemon, the browser, the tools the tests drive, and clang with libFuzzer
# for the fuzz harnesses (scripts/fuzz.sh).
TEST_PACKAGES=(
  sqlite3 libgtest-dev libgmock-dev
  libsecret-tools gnome-keyring libnotify-bin notification-daemon
  xvfb xauth dbus dbus-x11 at-spi2-core
  chromium fonts-liberation
  imagemagick x11-utils socat tinyproxy
  clang-19 libclang-rt-19-dev
)

PACKAGES=("${RUN_PACKAGES[@]}")
[ "${1:-}" = --run ] || PACKAGES+=("${TEST_PACKAGES[@]}")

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
  for p in "${missing[@]+"${missing[@]}"}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # tinyproxy's package starts a system-wide daemon; the tests start their own.
  if printf '%s\n' "${missing[@]}" | grep -qx tinyproxy; then
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
      $SUDO systemctl disable --now tinyproxy >/dev/null 2>&1 || true
    elif [ -x /etc/init.d/tinyproxy ]; then
      $SUDO /etc/init.d/tinyproxy stop >/dev/null 2>&1 || true
    fi
  fi
fi

if [ -f web/package.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && as_caller npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
