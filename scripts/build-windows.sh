#!/usr/bin/env bash
# Cross-builds the whole agent for 64-bit Windows (halvora-backup-agent.exe: interface, tray,
# dialogs, compaction, Drive, share, schedule) and the Windows tests, with mingw-w64 and the
# static libraries of scripts/windows-deps.sh. Extra arguments go to the build step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVORA_WIN_BUILD:-build-win}

deps=$(./scripts/windows-deps.sh | tail -n1)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" -DHALVORA_WIN_DEPS_DIR="$deps" \
  -DHALVORA_WITH_ZIP=ON -DHALVORA_WITH_GDRIVE=ON -DHALVORA_WITH_UI=ON -DHALVORA_BUILD_TESTS=ON >/dev/null
cmake --build "$build" "$@"
echo "$PWD/$build/src/halvora-backup-agent.exe"
