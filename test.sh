#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORA_BUILD_TESTS=ON
cmake --build build
cd build
ctest --output-on-failure -j2 "$@"
# The Windows build of the core, cross-compiled and run under Wine.
cd ..
./scripts/test-windows.sh
