#!/bin/bash
# Renders the page's images from their SVG sources into web/public.
# Needs rsvg-convert (Debian: librsvg2-bin). Run after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"
for name in logo wordmark splash-logo wallpaper; do
  rsvg-convert -o "../public/$name.png" "$name.svg"
done
