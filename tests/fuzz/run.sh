#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) in build-fuzz and
# runs each for FUZZ_SECONDS (60 by default). Not part of the default build, nor of CI.
#   tests/fuzz/run.sh                  every target
#   FUZZ_SECONDS=300 tests/fuzz/run.sh settings schedule
# Needs Debian's clang and libclang-rt-14-dev (the fuzzer runtime), installed here if missing,
# and openssl to make a seed key. A crash leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

segundos=${FUZZ_SECONDS:-60}
alvos=("$@")
[ ${#alvos[@]} -gt 0 ] || alvos=(settings service_key schedule size_limit)

./scripts/install-deps.sh test
faltam=()
for p in clang libclang-rt-14-dev openssl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltam+=("$p")
done
if [ ${#faltam[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${faltam[@]}"
fi

CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz --target "${alvos[@]/#/fuzz_}"

# Seeds: the shapes each reader expects, so that the fuzzer starts past the first checks.
sementes=build-fuzz/sementes
rm -rf "$sementes"
mkdir -p "$sementes"/{settings,service_key,schedule,size_limit}
cp tests/runtime/data/*.json "$sementes/settings/"
printf '{"hora1": "08", "senha_rede": "halvora-protegido:v1:AAAA", "tamanho_max_mb": 1.5}' >"$sementes/settings/a"
printf '\xEF\xBB\xBF{}' >"$sementes/settings/bom"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out build-fuzz/chave.pem 2>/dev/null
python3 - "$sementes/service_key" build-fuzz/chave.pem <<'PY'
import json, sys
pasta, pem = sys.argv[1], open(sys.argv[2]).read()
base = {"type": "service_account", "project_id": "p", "private_key_id": "abc", "private_key": pem,
        "client_email": "a@p.iam.gserviceaccount.com", "token_uri": "https://oauth2.googleapis.com/token"}
json.dump(base, open(pasta + "/boa", "w"))
json.dump(dict(base, private_key="-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
          open(pasta + "/pem-ruim", "w"))
json.dump(dict(base, type="authorized_user"), open(pasta + "/usuario", "w"))
PY
rm -f build-fuzz/chave.pem
for s in '08' ' 12 ' '+7' '-0' '0000000000000000000000017' '9999999999' '1.5e2'; do
  printf '%s' "$s" >"$sementes/schedule/$(printf '%s' "$s" | md5sum | cut -c1-8)"
done
printf '\x02\x0e\x0e\x1e\x05\x02{"hora1": "14", "minuto1": 30, "modo_agendamento": "2", "hora2": 14.9, "minuto2": "30"}' \
  >"$sementes/schedule/passo"
for s in 100 1.5 -1 0 1e400 null '"100"' 9223372036854775807 8796093022207 8796093022208; do
  printf '%s' "$s" >"$sementes/size_limit/$(printf '%s' "$s" | md5sum | cut -c1-8)"
done

mkdir -p build-fuzz/artifacts
resumo=()
falhou=0
for alvo in "${alvos[@]}"; do
  corpus="build-fuzz/corpus/$alvo"
  mkdir -p "$corpus"
  saida="build-fuzz/fuzz_$alvo.log"
  set +e
  "build-fuzz/fuzz_$alvo" -max_total_time="$segundos" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/artifacts/${alvo}-" "$corpus" "$sementes/$alvo" >"$saida" 2>&1
  status=$?
  set -e
  execucoes=$(sed -n 's/^stat::number_of_executed_units: *//p' "$saida" | tail -1)
  if [ "$status" -ne 0 ]; then
    falhou=1
    resumo+=("$alvo: FALHOU (status $status) depois de ${execucoes:-?} entradas; veja $saida")
  else
    resumo+=("$alvo: ${execucoes:-?} entradas em ${segundos} s, sem falhas")
  fi
done
printf '%s\n' "${resumo[@]}"
exit "$falhou"
