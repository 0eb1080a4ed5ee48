#!/usr/bin/env bash
# Installs what is missing, builds, and starts the agent. Arguments pass through (--silent).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh run
# The tests are left out here: their libraries come only with ./test.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build build --target halvora-backup-agent
exec ./build/src/halvora-backup-agent "$@"
