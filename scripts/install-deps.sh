#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the interface need.
# Idempotent: asks apt only for what is missing, and updates the package lists once at most.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev
  nlohmann-json3-dev libzip-dev zlib1g-dev libdeflate-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
  fonts-noto-color-emoji fonts-dejavu-core
  zip unzip p7zip-full rsync time curl
  g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev nsis fonts-symbola dpkg-dev
  xvfb xauth icewm xdotool x11-utils imagemagick librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
