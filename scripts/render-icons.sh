#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from data/icons/lockleaf.svg
# (needs rsvg-convert from librsvg2-bin). The PNGs are committed; run this after
# changing the drawing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for size in 16 32 48 64 128 256; do
  mkdir -p "$root/data/icons/hicolor/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$root/data/icons/lockleaf.svg" -o "$root/data/icons/hicolor/${size}x${size}/lockleaf.png"
done
