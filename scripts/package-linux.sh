#!/usr/bin/env bash
# Builds the Debian package of the agent:
#
#   scripts/package-linux.sh      ->  dist/halvora-backup-agent_<version>_amd64.deb
#
# from a Release build of the agent alone (no tests) in build-package/. Install it with
# `sudo apt install ./dist/halvora-backup-agent_<version>_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh run

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$PWD/$build/cpack"
mkdir -p dist
for deb in "$build"/cpack/*.deb; do
  cp "$deb" dist/
  echo "pacote: dist/$(basename "$deb")"
done
