#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Does nothing when everything is already there.
set -euo pipefail
packages=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev
  libjpeg-dev
  # tests
  libgtest-dev libgmock-dev
  # run time: manuals and mail go to the desktop's programs
  xdg-utils
  # run time: metric-compatible stand-ins for the forms' fonts, DejaVu as the fallback
  fonts-liberation2 fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages, and no sudo to install them. As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
