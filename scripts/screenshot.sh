#!/usr/bin/env bash
# Starts the agent's main window on a virtual display (Xvfb on a free display number with the
# IceWM window manager, whose task bar has a notification area), waits for the window and
# saves a PNG of the screen.
#
#   scripts/screenshot.sh [--backup|--falha|--teste-rede] [file.png]
#                                                   (default: /tmp/halvora-screenshot.png)
#
# --backup clicks "▶ Executar Backup Agora" first, with a local folder set up, so that the log
# view and the status line show a run that succeeded; --falha does the same with the local
# folder blocked by a file, so they show a failed run and the tray's notification;
# --teste-rede opens "Configurar Rede" and clicks "Testar Conexão" against a share that
# answers slowly, and captures the dialog while it tests. The agent runs with a throw-away
# home folder: the screenshot never touches the real settings, log or autostart entry. The
# executable is $HALVORA_EXE, else build/src/halvora-backup-agent (built here when missing).
set -euo pipefail

modo=
saida=${TMPDIR:-/tmp}/halvora-screenshot.png
for a in "$@"; do
  case "$a" in
    --backup|--falha|--teste-rede) modo=$a ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) saida=$a ;;
  esac
done
saida=$(realpath -m "$saida")
cd "$(dirname "$0")/.."

exe=${HALVORA_EXE:-build/src/halvora-backup-agent}
if [ ! -x "$exe" ]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target halvora-backup-agent halvora_icon
fi
for p in Xvfb icewm xdotool import; do
  command -v "$p" >/dev/null || { echo "falta o programa '$p': rode scripts/install-deps.sh test" >&2; exit 1; }
done

casa=$(mktemp -d)
pids=()
limpar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$casa"
}
trap limpar EXIT

# Xvfb picks a free display number and writes it to descriptor 3, so that several people
# can take screenshots at the same time.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 3>"$casa/tela" &
pids+=($!)
for _ in $(seq 100); do
  grep -q . "$casa/tela" 2>/dev/null && break
  sleep 0.1
done
numero=$(head -n 1 "$casa/tela")
[ -n "$numero" ] || { echo "o Xvfb não informou a tela" >&2; exit 1; }
tela=:$numero
for _ in $(seq 50); do
  DISPLAY=$tela xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done

dados="$casa/.Halvora Backup Agent"
mkdir -p "$dados" "$casa/Documents/Relatórios" "$casa/Desktop" "$casa/bin"
printf 'relatório\n' >"$casa/Documents/Relatórios/Relatório anual.pdf"
printf 'planilha\n' >"$casa/Desktop/Orçamento.xlsx"
case "$modo" in
  --backup) printf '{"local_ativo": 1, "local_pasta": "%s/Backup Local"}\n' "$casa" >"$dados/config_backup.json" ;;
  --falha)
    printf 'um arquivo no lugar da pasta\n' >"$casa/Backup Local"
    printf '{"local_ativo": 1, "local_pasta": "%s/Backup Local"}\n' "$casa" >"$dados/config_backup.json"
    ;;
  --teste-rede)
    # A `net` that takes its time and then fails, found first on PATH.
    printf '#!/bin/sh\nsleep 8\nexit 2\n' >"$casa/bin/net"
    chmod +x "$casa/bin/net"
    printf '{"pasta_rede": "\\\\\\\\servidor\\\\backup"}\n' >"$dados/config_backup.json"
    ;;
esac

export DISPLAY=$tela
HOME=$casa icewm >/dev/null 2>&1 &
pids+=($!)
sleep 1

# No session bus: Qt then uses the X11 notification area of IceWM. The tray reads icon.ico
# from the working folder, as the installed menu entry arranges: here the build's icon folder.
exe=$(realpath "$exe")
pasta_icone=$(realpath "${HALVORA_ICON_DIR:-build/icon}")
(cd "$pasta_icone" && exec env -u DBUS_SESSION_BUS_ADDRESS HOME="$casa" XDG_CONFIG_HOME="$casa/.config" \
  XDG_DATA_HOME="$casa/.local/share" PATH="$casa/bin:$PATH" "$exe" >"$casa/agente.out" 2>&1) &
pids+=($!)

janela=$(timeout 20 xdotool search --sync --onlyvisible --name '^Halvora Backup Agent$' | sed -n 1p) || {
  echo "a janela não apareceu; saída do agente:" >&2
  cat "$casa/agente.out" >&2
  exit 1
}

case "$modo" in
  --backup|--falha)
    # The run button stands in the middle of the window, some 285 below its top edge.
    sleep 1
    xdotool mousemove --window "$janela" 250 285 click 1
    xdotool mousemove 1000 10
    sleep 3
    ;;
  --teste-rede)
    # "Configurações" is the third title of the menu bar, "Configurar Rede" its first entry.
    sleep 1
    xdotool mousemove --window "$janela" 170 10 click 1 sleep 0.7 mousemove --window "$janela" 190 35 click 1
    dialogo=$(timeout 10 xdotool search --sync --onlyvisible --name '^Configurações de Rede$' | sed -n 1p)
    sleep 1
    # "Testar Conexão" is the first button of the row under the status label.
    xdotool mousemove --window "$dialogo" 80 64 click 1
    xdotool mousemove 1000 10
    sleep 2
    ;;
esac
sleep 1
import -window root "$saida"
echo "captura salva em $saida"
