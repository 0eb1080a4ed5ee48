#!/usr/bin/env bash
# Starts the agent's main window on a virtual display (its own Xvfb with the IceWM window manager,
# whose task bar has a notification area), waits for the window and saves a PNG of the screen.
#
#   scripts/screenshot.sh [--backup] [file.png]     (default: /tmp/halvora-screenshot.png)
#
# --backup clicks "▶ Executar Backup Agora" first, so that the log view and the status line
# hold texts with accents and emoji. The agent runs with a throw-away home folder: the
# screenshot never touches the real settings, log or autostart entry. The executable is
# $HALVORA_EXE, else build/src/halvora-backup-agent (built here when missing).
set -euo pipefail

backup=0
saida=${TMPDIR:-/tmp}/halvora-screenshot.png
for a in "$@"; do
  case "$a" in
    --backup) backup=1 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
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

# A display number of its own, chosen by Xvfb (-displayfd), so that screenshots taken at the
# same time by others never share a screen.
exec 8>"$casa/tela"
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 8>&-
for _ in $(seq 100); do
  [ -s "$casa/tela" ] && break
  sleep 0.1
done
tela=:$(head -n 1 "$casa/tela")
[ "$tela" != : ] || { echo "o Xvfb não informou a tela" >&2; exit 1; }

export DISPLAY=$tela
HOME=$casa icewm >/dev/null 2>&1 &
pids+=($!)
sleep 1

# No session bus: Qt then uses the X11 notification area of IceWM. The tray reads icon.ico
# from the working folder, as the installed menu entry arranges: here the build's icon folder.
exe=$(realpath "$exe")
pasta_icone=$(realpath "${HALVORA_ICON_DIR:-build/icon}")
(cd "$pasta_icone" && exec env -u DBUS_SESSION_BUS_ADDRESS HOME="$casa" XDG_CONFIG_HOME="$casa/.config" \
  XDG_DATA_HOME="$casa/.local/share" "$exe" >"$casa/agente.out" 2>&1) &
pids+=($!)

janela=$(timeout 20 xdotool search --sync --onlyvisible --name '^Halvora Backup Agent$' | head -n 1) || {
  echo "a janela não apareceu; saída do agente:" >&2
  cat "$casa/agente.out" >&2
  exit 1
}

if [ "$backup" = 1 ]; then
  # The run button stands in the middle of the window, some 265 below its top edge.
  xdotool mousemove --window "$janela" 250 265 click 1
  xdotool mousemove 1000 10
  sleep 2
fi
sleep 1
import -window root "$saida"
echo "captura salva em $saida"
