#!/usr/bin/env bash
# The performance benchmark, side by side with the tools a user would script instead. Not run
# by CI. Prints one line per row: our figure, the peer's (or the limit), the ratio, the target
# and whether it holds. Each timed side runs REPETICOES times, alternating with its peer, and
# the best run counts: the machine is shared, so single runs are noisy.
#
#   bench/run_bench.sh [work folder]         (default /tmp/halvora-bench)
#   env: REPETICOES=3   OCIOSO=60 (seconds the idle agent is watched after its first two; 598
#        for the full ten minutes, less is extrapolated)   GIGANTE=0 skips the 2 GiB rows
#
# The generated data (a home of about 4,000 files and 830 MB, a home holding one 2 GiB file, a
# run folder of 1,000 small files) stays in the work folder and is made again only when missing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
trabalho=${1:-/tmp/halvora-bench}
REPETICOES=${REPETICOES:-3}
OCIOSO=${OCIOSO:-60}
GIGANTE=${GIGANTE:-1}
export COMPUTERNAME=BENCH
export LC_ALL=C.UTF-8

for programa in rsync zip unzip 7z curl python3 cmake ninja; do
  command -v "$programa" >/dev/null || { echo "falta $programa: rode scripts/install-deps.sh test" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "falta /usr/bin/time: rode scripts/install-deps.sh test" >&2; exit 1; }

echo "== compilando (build-bench, Release)"
cmake -S "$repo/bench" -B "$repo/build-bench" -G Ninja >/dev/null
cmake --build "$repo/build-bench" --target halvora-bench halvora-bench-drive halvora-backup-agent >/dev/null
driver="$repo/build-bench/halvora-bench"
drive="$repo/build-bench/halvora-bench-drive"
agente="$repo/build-bench/halvora/src/halvora-backup-agent"

dados="$trabalho/dados"
saidas="$trabalho/saidas"
mkdir -p "$dados"
rm -rf "$saidas"
mkdir -p "$saidas"
falhas=0

gerar() { # <folder> <gerar_home.py options...>: only when the folder is missing or incomplete
  local destino=$1
  shift
  [ -f "$destino.pronto" ] && return
  rm -rf "$destino"
  python3 "$repo/bench/gerar_home.py" "$destino" "$@"
  touch "$destino.pronto"
}

# medir <command...>: runs it under /usr/bin/time; sets SEG (wall seconds) and KB (peak RSS).
medir() {
  sync
  local inicio fim
  inicio=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$saidas/time.log" "$@" >"$saidas/saida.log" 2>&1 || {
    echo "falhou: $*" >&2
    cat "$saidas/saida.log" >&2
    exit 1
  }
  fim=$(date +%s.%N)
  SEG=$(awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.3f", b - a }')
  KB=$(tail -n 1 "$saidas/time.log")
}
menor() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Results, one row each: the row, our figure, the peer's, the ratio, the target, whether it holds.
linhas=()
coluna() { printf '%s%*s' "$1" $(($2 - ${#1})) ''; } # pads by characters, accents included
linha() { # <row> <ours> <peer> <ratio> <target, as "<= x">
  local ok
  ok=$(awk -v r="$4" -v a="${5#<= }" 'BEGIN { print (r <= a) ? "sim" : "NÃO" }')
  linhas+=("$(coluna "$1" 38)$(coluna "$2" 12)$(coluna "$3" 44)$(coluna "$4" 7)$(coluna "$5" 9)$ok")
}
conferir() { # <description> <command...>: an output check; a failure is reported and counted
  local descricao=$1
  shift
  if "$@" >"$saidas/conferir.log" 2>&1; then
    echo "   ok: $descricao"
  else
    echo "   FALHOU: $descricao" >&2
    tail -5 "$saidas/conferir.log" >&2
    falhas=$((falhas + 1))
  fi
}

echo "== dados em $dados"
home="$dados/home"
gerar "$home"
echo "   home: $(find "$home"/Documents "$home"/Desktop -type f | wc -l) arquivos, $(du -sm "$home"/Documents "$home"/Desktop | awk '{ s += $1 } END { print s }') MiB"
find "$home" -type f -exec cat {} + >/dev/null

# The default selection (Word, Excel, PDF) as case-insensitive rsync patterns; 100 MB limit.
filtros=(--include='*/')
for e in doc docx docm dotx xls xlsx xlsm csv pdf; do
  padrao='*.'
  for ((i = 0; i < ${#e}; i++)); do
    c=${e:i:1}
    padrao+="[$c${c^^}]"
  done
  filtros+=(--include="$padrao")
done
filtros+=(--exclude='*' --prune-empty-dirs --max-size=100M)
rsync_duas_pastas() { # <home> <destination> <filters...>
  local origem=$1 destino=$2
  shift 2
  rsync -a "$@" "$origem/Documents/" "$destino/" && rsync -a "$@" "$origem/Desktop/" "$destino/"
}
export -f rsync_duas_pastas

echo "== coleta da seleção padrão: nós x rsync -a ($REPETICOES rodadas de cada)"
t_nosso="" t_rsync=""
for ((r = 1; r <= REPETICOES; r++)); do
  medir "$driver" coletar "$home" "$saidas/coleta_nossa_$r"
  t_nosso=$(menor "$SEG" "$t_nosso")
  [ "$r" = 1 ] && sed 's/^/   /' "$saidas/saida.log" && pasta=$(sed -n 's/.* pasta=//p' "$saidas/saida.log")
  medir bash -c 'rsync_duas_pastas "$@"' _ "$home" "$saidas/coleta_rsync_$r" "${filtros[@]}"
  t_rsync=$(menor "$SEG" "$t_rsync")
  [ "$r" = 1 ] || rm -rf "$saidas/coleta_nossa_$r" "$saidas/coleta_rsync_$r"
done
echo "   seleção: $(find "$pasta" -type f | wc -l) arquivos, $(du -sm "$pasta" | cut -f1) MiB"
arquivos_datas_modos() { (cd "$1" && find . -type f -printf '%p %T@ %m\n' | sort); }
export -f arquivos_datas_modos
conferir "mesmos arquivos, conteúdos, datas e permissões que o rsync" \
  bash -c 'diff -r "$1" "$2" && diff <(arquivos_datas_modos "$1") <(arquivos_datas_modos "$2")' _ "$pasta" "$saidas/coleta_rsync_1"
linha "coleta (seleção padrão)" "${t_nosso} s" "rsync -a ${t_rsync} s" "$(razao "$t_nosso" "$t_rsync")" "<= 0.80"

echo "== compactação da pasta da coleta: nós x zip -r -6 ($REPETICOES rodadas de cada)"
t_nosso="" t_zip="" run=$(basename "$pasta")
for ((r = 1; r <= REPETICOES; r++)); do
  lado="$saidas/zip_nosso_$r/BACKUP_BENCH"
  mkdir -p "$lado" && cp -a "$pasta" "$lado/"
  medir "$driver" compactar "$home" "$lado/$run"
  t_nosso=$(menor "$SEG" "$t_nosso")
  par="$saidas/zip_par_$r"
  mkdir -p "$par" && cp -a "$pasta" "$par/"
  medir bash -c 'cd "$1" && zip -r -6 -q "$2.zip" "$2"' _ "$par" "$run"
  t_zip=$(menor "$SEG" "$t_zip")
  [ "$r" = 1 ] || rm -rf "$saidas/zip_nosso_$r" "$par"
done
nosso_zip="$saidas/zip_nosso_1/BACKUP_BENCH/$run.zip"
par_zip="$saidas/zip_par_1/$run.zip"
conferir "unzip -t limpo" unzip -tq "$nosso_zip"
conferir "7z t limpo" 7z t "$nosso_zip"
conferir "mesmas entradas que o zip (sem pastas)" \
  bash -c 'diff <(zipinfo -1 "$1" | sort) <(zipinfo -1 "$2" | grep -v "/$" | sort)' _ "$nosso_zip" "$par_zip"
linha "compactação" "${t_nosso} s" "zip -r -6 ${t_zip} s" "$(razao "$t_nosso" "$t_zip")" "<= 0.35"
b_nosso=$(stat -c %s "$nosso_zip") b_zip=$(stat -c %s "$par_zip")
linha "tamanho do arquivo ZIP" "$(mib $((b_nosso / 1024))) MiB" "zip -r -6 $(mib $((b_zip / 1024))) MiB" \
  "$(razao "$b_nosso" "$b_zip")" "<= 1.02"
rm -rf "$saidas"/coleta_* "$saidas"/zip_*

# servidor <mode> <folder>: starts halvora-bench-drive, which serves until its input closes.
servidor() {
  local modo=$1 pasta_srv=$2
  rm -rf "$pasta_srv" && mkdir -p "$pasta_srv"
  mkfifo "$pasta_srv/entrada"
  "$drive" "$modo" "$pasta_srv" <"$pasta_srv/entrada" >"$pasta_srv/resumo" 2>"$pasta_srv/erros" &
  SRV_PID=$!
  exec 3>"$pasta_srv/entrada"
  while [ ! -f "$pasta_srv/pronto" ]; do
    kill -0 "$SRV_PID" 2>/dev/null || { cat "$pasta_srv/erros" >&2; exit 1; }
    sleep 0.05
  done
}
parar_servidor() {
  exec 3>&-
  wait "$SRV_PID"
}

echo "== envio de 1000 arquivos pequenos ao Drive falso: nós x um curl por arquivo ($REPETICOES rodadas de cada)"
envio="$dados/envio"
gerar "$envio" --envio 1000
bytes_envio=$(find "$envio" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
srv="$saidas/drive"
servidor servir "$srv"
raiz=$(cat "$srv/raiz") token=$(cat "$srv/token")
# The peer's requests, each body exactly as the agent sends it, made before the clock starts.
id_curl=$(curl -sS --fail -H "Authorization: Bearer $token" -H 'Content-Type: application/json; charset=UTF-8' \
  --data-binary "{\"name\":\"envio-curl\",\"mimeType\":\"application/vnd.google-apps.folder\",\"parents\":[\"$(cat "$srv/pasta")\"]}" \
  "$raiz/drive/v3/files?fields=id&supportsAllDrives=true" | python3 -c 'import json, sys; print(json.load(sys.stdin)["id"])')
corpos="$saidas/corpos"
python3 - "$envio" "$corpos" "$id_curl" <<'EOF'
import json, os, sys
origem, destino, pai = sys.argv[1:]
os.makedirs(destino)
b = "halvora_bench0123456789abcdef0123"
for i, (raiz, _, nomes) in enumerate(sorted(os.walk(origem))):
    for nome in sorted(nomes):
        meta = json.dumps({"name": nome, "parents": [pai]}, ensure_ascii=False, separators=(",", ":"))
        with open(os.path.join(raiz, nome), "rb") as f:
            dados = f.read()
        corpo = (f"--{b}\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{meta}\r\n--{b}\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n").encode() + dados + f"\r\n--{b}--\r\n".encode()
        with open(os.path.join(destino, f"{i:03d}_{nome}"), "wb") as f:
            f.write(corpo)
EOF
curl_por_arquivo() { # <corpos> <raiz> <token>
  local corpo
  for corpo in "$1"/*; do
    curl -sS --fail -o /dev/null -H "Authorization: Bearer $3" \
      -H 'Content-Type: multipart/related; boundary=halvora_bench0123456789abcdef0123' \
      --data-binary @"$corpo" "$2/upload/drive/v3/files?uploadType=multipart&fields=id&supportsAllDrives=true"
  done
}
export -f curl_por_arquivo
t_nosso="" t_curl=""
for ((r = 1; r <= REPETICOES; r++)); do
  medir "$driver" enviar "$saidas/home_envio_$r" "$envio" "$srv"
  t_nosso=$(menor "$SEG" "$t_nosso")
  medir bash -c 'curl_por_arquivo "$@"' _ "$corpos" "$raiz" "$token"
  t_curl=$(menor "$SEG" "$t_curl")
done
parar_servidor
resumo=$(cat "$srv/resumo")
echo "   Drive falso: $resumo"
conferir "cada arquivo chegou inteiro, nos dois lados, sem pedido recusado" \
  test "$resumo" = "pastas=$((REPETICOES + 1)) arquivos=$((2000 * REPETICOES)) bytes=$((2 * REPETICOES * bytes_envio)) violacoes=0"
linha "envio de 1000 arquivos" "${t_nosso} s" "curl por arquivo ${t_curl} s" "$(razao "$t_nosso" "$t_curl")" "<= 0.33"

if [ "$GIGANTE" = 1 ]; then
  echo "== memória com um arquivo de 2 GiB: coleta, envio da pasta e compactação"
  gigante="$dados/gigante"
  gerar "$gigante" --gigante
  medir "$driver" coletar "$gigante" "$saidas/gigante" 3000
  sed 's/^/   /' "$saidas/saida.log"
  m_coleta=$KB
  pasta_g=$(sed -n 's/.* pasta=//p' "$saidas/saida.log")
  conferir "cópia de 2 GiB idêntica" cmp "$pasta_g/Gigante/base_completa.xlsx" "$gigante/Documents/Gigante/base_completa.xlsx"
  servidor descartar "$saidas/sumidouro"
  medir "$driver" enviar "$saidas/home_envio_gigante" "$pasta_g" "$saidas/sumidouro"
  m_envio=$KB
  parar_servidor
  # The body is the file and a few hundred bytes of metadata and delimiters.
  conferir "2 GiB recebidos pelo servidor" bash -c '[[ $(cat "$1") =~ ^pastas=1\ arquivos=1\ bytes=([0-9]+)\ violacoes=0$ ]] &&
    (( BASH_REMATCH[1] - 2147483648 > 0 && BASH_REMATCH[1] - 2147483648 < 1024 ))' _ "$saidas/sumidouro/resumo"
  medir "$driver" compactar "$gigante" "$pasta_g"
  m_compacta=$KB
  conferir "unzip -t limpo (2 GiB)" unzip -tq "$pasta_g.zip"
  for par in "coleta:$m_coleta" "envio:$m_envio" "compactação:$m_compacta"; do
    linha "pico de memória, ${par%%:*} (2 GiB)" "$(mib "${par#*:}") MiB" "limite 64 MiB" \
      "$(razao "${par#*:}" 65536)" "<= 1"
  done
  rm -rf "$saidas/gigante"
fi

echo "== agente ocioso em modo silencioso, sem tela, por $OCIOSO s"
casa="$saidas/casa_ociosa"
mkdir -p "$casa"
env -i PATH=/usr/bin:/bin HOME="$casa" COMPUTERNAME=OCIOSO "$agente" --silent >"$saidas/ocioso.log" 2>&1 &
pid_agente=$!
# CPU time of every thread, in nanoseconds, from the scheduler's own accounting.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
sleep 2
inicial=$(cpu_ns "$pid_agente")
sleep "$OCIOSO"
if final=$(cpu_ns "$pid_agente" 2>/dev/null); then
  kill "$pid_agente"
  wait "$pid_agente" 2>/dev/null || true
  # Start-up included; under ten minutes the idle rate is carried on to ten minutes.
  total=$(awk -v i="$inicial" -v f="$final" -v s="$OCIOSO" 'BEGIN { printf "%.3f", (i + (f - i) * (s < 598 ? 598 / s : 1)) / 1e9 }')
  nota=""
  [ "$OCIOSO" -lt 598 ] && nota=" (projetado de $OCIOSO s medidos)"
  echo "   partida $(awk -v i="$inicial" 'BEGIN { printf "%.1f", i / 1e6 }') ms, depois $(awk -v i="$inicial" -v f="$final" 'BEGIN { printf "%.1f", (f - i) / 1e6 }') ms em $OCIOSO s"
  linha "agente ocioso, CPU em 10 min" "${total} s" "limite 0.1 s$nota" "$(razao "$total" 0.1)" "<= 1"
else
  wait "$pid_agente" && estado=0 || estado=$?
  echo "   FALHOU: o agente terminou antes do fim da medida (estado $estado)" >&2
  falhas=$((falhas + 1))
fi

echo
echo "$(coluna linha 38)$(coluna nosso 12)$(coluna par 44)$(coluna razão 7)$(coluna alvo 9)atingido"
printf '%s\n' "${linhas[@]}"
rm -rf "$saidas"
if [ "$falhas" -gt 0 ]; then
  echo "$falhas conferência(s) de saída falharam" >&2
  exit 1
fi
