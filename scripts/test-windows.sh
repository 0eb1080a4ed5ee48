#!/usr/bin/env bash
# Cross-builds the Windows core subset and its tests with mingw-w64, then runs them under
# Wine in a fresh prefix inside the build folder. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVORA_WIN_BUILD:-build-win}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DHALVORA_WITH_ZIP=OFF -DHALVORA_WITH_GDRIVE=OFF -DHALVORA_WITH_UI=OFF -DHALVORA_BUILD_TESTS=ON
cmake --build "$build"

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
inicio=$SECONDS
# One server and one set of Wine's background services for the whole run, started with
# their output away from ctest's pipes: otherwise every test waits for them to wind down.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot -i </dev/null >/dev/null 2>&1
echo "Wine prefix ready in $((SECONDS - inicio)) s"

# Serial: the tests share the prefix's registry.
cd "$build"
ctest --output-on-failure "$@"
