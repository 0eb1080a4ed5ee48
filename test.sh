#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test through CTest, printing
# how long each stage took.
set -euo pipefail
cd "$(dirname "$0")"
inicio=$SECONDS
./scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORA_BUILD_TESTS=ON
cmake --build build
echo "== native build: $((SECONDS - inicio)) s"
etapa=$SECONDS
(cd build && ctest --output-on-failure -j2 "$@")
echo "== native tests: $((SECONDS - etapa)) s"
# The whole agent cross-built for Windows, its tests and the program itself under Wine.
./scripts/test-windows.sh
echo "== total: $((SECONDS - inicio)) s"
