#!/usr/bin/env bash
# Cross-builds the whole agent and its Windows tests (scripts/build-windows.sh), runs the
# tests under Wine in a fresh prefix inside the build folder, then the real executable end to
# end and the installer, each in a fresh prefix of its own, driven by a native test program.
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVORA_WIN_BUILD:-build-win}
nativo=${HALVORA_NATIVE_BUILD:-build}

etapa_inicio=$SECONDS
etapa() {
  echo "== $1: $((SECONDS - etapa_inicio)) s"
  etapa_inicio=$SECONDS
}

exe=$(HALVORA_WIN_BUILD=$build ./scripts/build-windows.sh | tail -n1)
etapa "Windows build"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# A prefix made from nothing, with one server and one set of Wine's background services for
# all that runs in it, started with their output away from ctest's pipes: otherwise every
# test waits for them to wind down.
novo_prefixo() {
  export WINEPREFIX=$1
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
  wineserver -p
  wine wineboot -i </dev/null >/dev/null 2>&1
}
trap 'for p in "$PWD/$build"/wineprefix*; do
        WINEPREFIX=$p wineserver -k 2>/dev/null || true; done' EXIT

novo_prefixo "$PWD/$build/wineprefix"
etapa "Wine prefix for the tests"
# Serial: the tests share the prefix's registry.
(cd "$build" && ctest --output-on-failure "$@")
wineserver -k
etapa "Windows tests"

# The real program, from a prefix of its own; the driver is native (fake Drive, libzip).
cmake --build "$nativo" --target wine_e2e_test >/dev/null
e2e=$(realpath "$nativo/tests/wine/wine_e2e_test")
net="$PWD/$build/tests/windows/net.exe"
novo_prefixo "$PWD/$build/wineprefix-agente"
etapa "Wine prefix for the agent"
HALVORA_WIN_EXE="$exe" HALVORA_WIN_NET="$net" "$e2e" --gtest_filter='AgenteWindows.*'
wineserver -k
etapa "Agent under Wine"

setup=$(HALVORA_WIN_BUILD=$build ./scripts/package-windows.sh | sed -n 1p)
etapa "Installer and portable zip"

# Window mode on a private X display, the packed program started from its own folder (where
# the tray finds icon.ico, as from the Start-menu shortcut), in the agent's prefix.
programa="$PWD/$build/pacote/Halvora Backup Agent"
capturas="$PWD/$build/capturas"
(cd "$programa" && HALVORA_WIN_EXE="$programa/halvora-backup-agent.exe" HALVORA_WIN_NET="$net" \
  HALVORA_WIN_CAPTURAS="$capturas" "$e2e" --gtest_filter='JanelaWindows.*')
wineserver -k
etapa "Window mode under Wine (screenshots in $build/capturas)"
novo_prefixo "$PWD/$build/wineprefix-instalador"
HALVORA_WIN_SETUP="$setup" "$e2e" --gtest_filter='InstaladorWindows.*'
wineserver -k
etapa "Installer under Wine"
