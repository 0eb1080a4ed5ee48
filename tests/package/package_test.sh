#!/usr/bin/env bash
# package_test.sh layout|deb <build folder>
#
# layout: `cmake --install` into a throw-away prefix lays out the program, its menu entry,
#         icons, the tray's icon.ico and the documents.
# deb:    the Debian package built by CPack from this build installs with apt-get, its
#         program starts --silent with a throw-away home and no display and writes its first
#         log lines, and the package removes cleanly. Needs root; skipped (77) otherwise, and
#         when the package is already installed on this machine (it is not ours to remove).
set -euo pipefail
modo=$1
build=$(realpath "$2")
nome=halvora-backup-agent

falhas=0
falhar() { echo "FALHOU: $*" >&2; falhas=$((falhas + 1)); }
pular() { echo "PULADO: $*"; exit 77; }
exige_arquivo() { [ -f "$1" ] || falhar "falta $1"; }

tmp=$(mktemp -d)
limpezas=("rm -rf '$tmp'")
limpar() {
  local i
  for ((i = ${#limpezas[@]} - 1; i >= 0; i--)); do eval "${limpezas[i]}" || true; done
}
trap limpar EXIT
trap 'exit 143' TERM INT

# (Output is read whole before grep -q looks at it: a writer cut off by an early match would
# fail the pipeline under pipefail.)
instalado() { grep -q 'install ok installed' <<<"$(dpkg-query -W -f='${Status}' "$nome" 2>/dev/null || true)"; }

# The files every install lays out under <raiz><prefixo>, the menu entry naming <prefixo>.
verificar_layout() {
  local raiz=$1 prefixo=$2
  local base=$raiz$prefixo
  [ -x "$base/bin/$nome" ] || falhar "falta o executável $base/bin/$nome"
  exige_arquivo "$base/share/$nome/icon.ico"
  for n in 16 22 24 32 48 64 128 256; do
    exige_arquivo "$base/share/icons/hicolor/${n}x${n}/apps/$nome.png"
  done
  exige_arquivo "$base/share/icons/hicolor/scalable/apps/$nome.svg"
  cmp -s "$base/share/doc/$nome/LICENSE" "$(dirname "$0")/../../LICENSE" || falhar "LICENSE ausente ou diferente"
  cmp -s "$base/share/doc/$nome/README.md" "$(dirname "$0")/../../README.md" || falhar "README.md ausente ou diferente"

  local entrada=$base/share/applications/$nome.desktop
  exige_arquivo "$entrada"
  [ -f "$entrada" ] || return 0
  grep -qx "Path=$prefixo/share/$nome" "$entrada" || falhar "Path= não aponta para a pasta do icon.ico: $(grep '^Path=' "$entrada")"
  grep -qx "Icon=$nome" "$entrada" || falhar "Icon= errado"
  grep -qx "Exec=$nome" "$entrada" || falhar "Exec= errado"
  grep -q '^Comment=Copia seus documentos' "$entrada" || falhar "Comment= em português ausente"
  # The ICO holds several sizes, the tray's 64 among them.
  grep -q ' 64x64 ' <<<"$(identify "$base/share/$nome/icon.ico")" || falhar "icon.ico sem o tamanho 64x64"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entrada" || falhar "desktop-file-validate recusou a entrada do menu"
  fi
}

# Starts the installed program --silent as a user would at logon: no display, a home folder
# of its own, from the root folder. Checks its first log lines and its autostart entry.
verificar_execucao() {
  local exe=$1 pasta_icone=$2
  local casa=$tmp/casa
  mkdir -p "$casa"
  (cd / && exec env -i PATH=/usr/bin:/bin HOME="$casa" "$exe" --silent >"$tmp/saida" 2>&1) &
  local pid=$!
  limpezas+=("kill $pid 2>/dev/null; wait $pid 2>/dev/null")
  local log="$casa/.Halvora Backup Agent/backup_agent.log"
  for _ in $(seq 100); do
    [ -f "$log" ] && [ "$(wc -l <"$log")" -ge 3 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -f "$log" ]; then
    falhar "o programa instalado não escreveu o log; saída: $(cat "$tmp/saida")"
    return 0
  fi
  sed -n 1p "$log" | grep -qx "\[[0-9:]*\] Início automático configurado: $exe" || falhar "primeira linha: $(sed -n 1p "$log")"
  sed -n 2p "$log" | grep -qx '\[[0-9:]*\] Nenhum backup executado até agora\.' || falhar "segunda linha: $(sed -n 2p "$log")"
  sed -n 3p "$log" | grep -qx '\[[0-9:]*\] Agente rodando em modo silencioso\.\.\.' || falhar "terceira linha: $(sed -n 3p "$log")"
  kill -0 "$pid" 2>/dev/null || falhar "o programa terminou sozinho; saída: $(cat "$tmp/saida")"
  local auto=$casa/.config/autostart/HalvoraBackupAgent.desktop
  grep -qx "Exec=\"$exe\" --silent" "$auto" || falhar "autostart: $(grep '^Exec=' "$auto")"
  grep -qx "Path=$pasta_icone" "$auto" || falhar "autostart sem Path=$pasta_icone"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

case "$modo" in
  layout)
    cmake --install "$build" --prefix "$tmp/prefixo" >/dev/null
    verificar_layout "" "$tmp/prefixo"
    ;;
  deb)
    [ "$(id -u)" -eq 0 ] || pular "instalar um pacote pede root"
    command -v apt-get >/dev/null && command -v dpkg-shlibdeps >/dev/null || pular "sem apt-get ou dpkg-shlibdeps"
    # One package test at a time on this machine, whatever build folder it comes from.
    exec 9>/tmp/halvora-package-test.lock
    flock -w 600 9 || falhar "outro teste do pacote não terminou em 10 min"
    if instalado; then
      pular "o pacote $nome já está instalado nesta máquina"
    fi

    cpack --config "$build/CPackConfig.cmake" -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1 || {
      cat "$tmp/cpack.log" >&2
      exit 1
    }
    deb=$(ls "$tmp"/cpack/${nome}_*_amd64.deb)
    depende=$(dpkg-deb -f "$deb" Depends)
    for lib in libqt6widgets6 libqt6gui6 libqt6core6 libcurl4 libssl3 zlib1g libdeflate0 libstdc++6; do
      grep -qE "(^|, )${lib//+/\\+}( |,|\$)" <<<"$depende" || falhar "Depends sem $lib: $depende"
    done
    [ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || falhar "arquitetura $(dpkg-deb -f "$deb" Architecture)"

    # From here on the package may be on the machine: it goes again on every way out.
    limpezas+=("dpkg -r $nome >/dev/null 2>&1")
    apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 || {
      cat "$tmp/apt.log" >&2
      exit 1
    }
    instalado || falhar "apt-get não instalou o pacote"
    verificar_layout "" /usr
    verificar_execucao /usr/bin/$nome /usr/share/$nome

    apt-get -o DPkg::Lock::Timeout=300 remove -y -qq "$nome" >"$tmp/apt.log" 2>&1 || falhar "apt-get remove: $(cat "$tmp/apt.log")"
    if instalado; then falhar "o pacote continua instalado"; fi
    for f in /usr/bin/$nome /usr/share/applications/$nome.desktop /usr/share/$nome/icon.ico; do
      [ ! -e "$f" ] || falhar "$f ficou depois da remoção"
    done
    ;;
  *)
    echo "uso: $0 layout|deb <pasta de build>" >&2
    exit 2
    ;;
esac

[ "$falhas" -eq 0 ] || exit 1
echo "ok"
