#!/usr/bin/env bash
# Collection against rsync -a (same include filters) and compaction against zip -r -6 (same
# run folder), on a generated home; prints the time ratios and the peak memory of each side,
# then the peak memory of a collection and a compaction of a folder holding a 1 GiB file.
# Not run by CI.
#
#   bench/run_bench.sh [work folder]      (default /tmp/halvora-bench, removed first)
#   env: ARQUIVOS=3000 GRANDES=4 REPETICOES=3 GIGANTE=1 (0 skips the 1 GiB part)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
trabalho=${1:-/tmp/halvora-bench}
ARQUIVOS=${ARQUIVOS:-3000}
GRANDES=${GRANDES:-4}
REPETICOES=${REPETICOES:-3}
GIGANTE=${GIGANTE:-1}
export COMPUTERNAME=BENCH

for programa in rsync zip unzip python3 cmake ninja; do
  command -v "$programa" >/dev/null || { echo "falta $programa (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "falta /usr/bin/time (pacote time)" >&2; exit 1; }

echo "== compilando o driver"
cmake -S "$repo/bench" -B "$repo/build-bench" -G Ninja >/dev/null
cmake --build "$repo/build-bench" --target halvora-bench >/dev/null
driver="$repo/build-bench/halvora-bench"

rm -rf "$trabalho"
mkdir -p "$trabalho"

# medir <command...>: runs it under /usr/bin/time -v; sets SEG (wall seconds) and KB (peak RSS).
medir() {
  sync
  local inicio fim
  inicio=$(date +%s.%N)
  /usr/bin/time -v -o "$trabalho/time.log" "$@" >"$trabalho/saida.log"
  fim=$(date +%s.%N)
  SEG=$(awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.3f", b - a }')
  KB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$trabalho/time.log")
}
menor() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
maior() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a > b) ? a : b }'; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# The 24 extensions of the catalogue as case-insensitive rsync patterns; 100 MB limit.
filtros=(--include='*/')
for e in doc docx docm dotx xls xlsx xlsm csv pdf jpg jpeg png gif tiff bak sql db sqlite mdb accdb dat zip rar 7z; do
  padrao='*.'
  for ((i = 0; i < ${#e}; i++)); do
    c=${e:i:1}
    if [[ $c == [a-z] ]]; then padrao+="[$c${c^^}]"; else padrao+=$c; fi
  done
  filtros+=(--include="$padrao")
done
filtros+=(--exclude='*' --prune-empty-dirs --max-size=100M)
rsync_duas_pastas() { # <home> <destination> <filters...>
  local home=$1 destino=$2
  shift 2
  rsync -a "$@" "$home/Documents/" "$destino/" && rsync -a "$@" "$home/Desktop/" "$destino/"
}
export -f rsync_duas_pastas

echo "== gerando $ARQUIVOS arquivos e $GRANDES grandes"
home="$trabalho/home"
python3 "$repo/bench/gerar_home.py" "$home" --arquivos "$ARQUIVOS" --grandes "$GRANDES"
echo "   $(find "$home" -type f | wc -l) arquivos, $(du -sh "$home" | cut -f1)"
find "$home" -type f -exec cat {} + >/dev/null

echo "== coleta ($REPETICOES rodadas de cada lado, vale a menor)"
t_nosso="" m_nosso="" t_rsync="" m_rsync=""
for ((r = 1; r <= REPETICOES; r++)); do
  medir "$driver" coletar "$home" "$trabalho/coleta_nossa_$r"
  [ "$r" = 1 ] && cat "$trabalho/saida.log" && pasta=$(sed -n 's/.* pasta=//p' "$trabalho/saida.log")
  t_nosso=$(menor "$SEG" "$t_nosso"); m_nosso=$(maior "$KB" "$m_nosso")
  medir bash -c 'rsync_duas_pastas "$@"' _ "$home" "$trabalho/coleta_rsync_$r" "${filtros[@]}"
  t_rsync=$(menor "$SEG" "$t_rsync"); m_rsync=$(maior "$KB" "$m_rsync")
done
if diff -r "$pasta" "$trabalho/coleta_rsync_1" >/dev/null; then
  echo "   mesma árvore que o rsync"
else
  echo "   ÁRVORES DIFERENTES do rsync" >&2
  exit 1
fi

echo "== compactação ($REPETICOES rodadas de cada lado, vale a menor)"
t_zip_nosso="" m_zip_nosso="" t_zip="" m_zip=""
for ((r = 1; r <= REPETICOES; r++)); do
  lado="$trabalho/zip_nosso_$r/BACKUP_BENCH"
  mkdir -p "$lado" && cp -a "$pasta" "$lado/20250308_143005"
  medir "$driver" compactar "$home" "$lado/20250308_143005"
  t_zip_nosso=$(menor "$SEG" "$t_zip_nosso"); m_zip_nosso=$(maior "$KB" "$m_zip_nosso")
  lado_zip="$trabalho/zip_peer_$r"
  mkdir -p "$lado_zip" && cp -a "$pasta" "$lado_zip/20250308_143005"
  medir bash -c 'cd "$1" && zip -r -6 -q 20250308_143005.zip 20250308_143005' _ "$lado_zip"
  t_zip=$(menor "$SEG" "$t_zip"); m_zip=$(maior "$KB" "$m_zip")
done
nosso_zip="$trabalho/zip_nosso_1/BACKUP_BENCH/20250308_143005.zip"
unzip -tq "$nosso_zip"
echo "   tamanhos: nosso $(stat -c %s "$nosso_zip") bytes, zip $(stat -c %s "$trabalho/zip_peer_1/20250308_143005.zip") bytes"

echo
echo "coleta:      nosso ${t_nosso}s, rsync -a ${t_rsync}s, razão $(razao "$t_nosso" "$t_rsync");" \
  "pico nosso $(mib "$m_nosso"), rsync $(mib "$m_rsync")"
echo "compactação: nosso ${t_zip_nosso}s, zip -r -6 ${t_zip}s, razão $(razao "$t_zip_nosso" "$t_zip");" \
  "pico nosso $(mib "$m_zip_nosso"), zip $(mib "$m_zip")"

if [ "$GIGANTE" = 1 ]; then
  echo
  echo "== arquivo de 1 GiB"
  rm -rf "$trabalho"/coleta_* "$trabalho"/zip_*
  gigante="$trabalho/home_gigante"
  python3 "$repo/bench/gerar_home.py" "$gigante" --arquivos 0 --grandes 0 --gigante
  medir "$driver" coletar "$gigante" "$trabalho/gigante" 2048
  cat "$trabalho/saida.log"
  pasta_g=$(sed -n 's/.* pasta=//p' "$trabalho/saida.log")
  t_cg=$SEG m_cg=$KB
  cmp "$pasta_g/Gigante/base_completa.bak" "$gigante/Documents/Gigante/base_completa.bak"
  medir "$driver" compactar "$gigante" "$pasta_g"
  t_zg=$SEG m_zg=$KB
  unzip -tq "$pasta_g.zip"
  echo "coleta 1 GiB:      ${t_cg}s, pico $(mib "$m_cg")"
  echo "compactação 1 GiB: ${t_zg}s, pico $(mib "$m_zg"), arquivo $(stat -c %s "$pasta_g.zip") bytes"
  for k in "$m_cg" "$m_zg"; do
    [ "$k" -lt 65536 ] || { echo "PICO ACIMA DE 64 MiB: $(mib "$k")" >&2; exit 1; }
  done
  echo "   picos abaixo de 64 MiB"
fi
