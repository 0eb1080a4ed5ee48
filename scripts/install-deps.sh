#!/usr/bin/env bash
# Installs the Debian packages that one of the two commands needs:
#
#   scripts/install-deps.sh run    building and running the agent (./run.sh)
#   scripts/install-deps.sh test   the above, plus what the tests need (./test.sh); also
#                                  what it does without an argument
#
# Idempotent: asks apt only for what is missing, and updates the package lists once at most.
set -euo pipefail

# Building and running the agent, drawing its icon at build time, and its Debian package.
run_packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  qt6-base-dev libgl-dev qt6-translations-l10n
  nlohmann-json3-dev zlib1g-dev libdeflate-dev libcurl4-openssl-dev libssl-dev
  fonts-noto-color-emoji fonts-dejavu-core
  imagemagick librsvg2-bin
)

# The tests only: test libraries, archive and copy tools to compare with, the Windows build
# under Wine, a virtual display with a window manager, and a check of the menu entry.
test_packages=(
  googletest libgtest-dev libgmock-dev
  libzip-dev libcpp-httplib-dev
  zip unzip p7zip-full rsync time curl
  g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev nsis fonts-symbola
  xvfb xauth icewm xdotool x11-utils
  desktop-file-utils
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "uso: $0 run|test" >&2; exit 2 ;;
esac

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
