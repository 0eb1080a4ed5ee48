#!/usr/bin/env bash
# Installs what is missing, builds, and starts the agent. Arguments pass through (--silent).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh run
# The tests are left out here: their libraries come only with ./test.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build build
# The tray reads icon.ico from the working folder, as an installed agent's menu entry arranges.
cd build/icon
exec ../src/halvora-backup-agent "$@"
