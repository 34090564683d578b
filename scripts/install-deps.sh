#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Lockleaf needs.
# Runs apt-get update once and installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libarchive-dev libpugixml-dev libsimpleini-dev zlib1g-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl libgmp-dev
  xvfb xauth poppler-utils zip unzip gnupg coreutils time
  fonts-dejavu-core
  desktop-file-utils appstream dpkg-dev file util-linux man-db lintian
  shared-mime-info xdg-utils libfile-mimeinfo-perl
  librsvg2-bin xdotool imagemagick libxcb-damage0-dev
  libzxcvbn-dev dbus-daemon
  libutf8proc-dev nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
  runner=()
elif command -v sudo >/dev/null 2>&1; then
  runner=(sudo)
else
  echo "Lockleaf needs these packages; run as root:" >&2
  echo "  apt-get update && ${cmd[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${runner[@]}" apt-get update
"${runner[@]}" "${cmd[@]}"
