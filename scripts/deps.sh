#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-wayland
  libcurl4-openssl-dev libglib2.0-dev libpcre2-dev nlohmann-json3-dev libsimdjson-dev libsodium-dev libsqlite3-dev
  p7zip-full postgresql libpq-dev systemd
  libgtest-dev libgmock-dev libbenchmark-dev libgumbo-dev libxml2-dev
  clang libclang-rt-dev clang-format
  xvfb xdotool xclip imagemagick x11-utils fonts-wqy-microhei amule-utils
  lintian appstream desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  # Another apt-get (an unattended upgrade, a second set-up) may hold the package lock: wait for
  # it up to ten minutes instead of failing at once.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
