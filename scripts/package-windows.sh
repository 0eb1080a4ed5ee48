#!/usr/bin/env bash
# Builds the Windows program (scripts/build-windows.sh) and packs it twice into dist/: the
# per-user NSIS installer HalvoraBackupAgent-<version>-setup.exe and a portable .zip.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVORA_WIN_BUILD:-build-win}

exe=$(HALVORA_WIN_BUILD=$build ./scripts/build-windows.sh | tail -n1)
versao=$(sed -n 's/^project(HalvoraBackupAgent VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
nome="Halvora Backup Agent"
pacote=$PWD/$build/pacote/$nome
rm -rf "$PWD/$build/pacote" && mkdir -p "$pacote" dist
# The debugging information stays in the build folder.
x86_64-w64-mingw32-strip -o "$pacote/halvora-backup-agent.exe" "$exe"
cp "$build/icon/icon.ico" "$pacote/"

setup=$PWD/dist/HalvoraBackupAgent-$versao-setup.exe
portatil=$PWD/dist/HalvoraBackupAgent-$versao-portable.zip
makensis -V2 -DVERSAO="$versao" -DORIGEM="$pacote" -DSAIDA="$setup" packaging/windows/installer.nsi >&2
rm -f "$portatil"
(cd "$pacote/.." && zip -qr "$portatil" "$nome")
echo "$setup"
echo "$portatil"
