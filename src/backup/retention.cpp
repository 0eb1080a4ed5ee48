#include "backup/retention.h"

#include "platform/no_follow_tree.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/utf8_path.h"

#include <functional>
#include <map>
#include <vector>

namespace halvora {

namespace {

constexpr std::size_t TAMANHO_CARIMBO = 15;  // "YYYYmmdd_HHMMSS"
const std::string ZIP = ".zip";

int numero(const std::string& s, std::size_t de) { return (s[de] - '0') * 10 + (s[de + 1] - '0'); }

// A run folder's name: the local time as "YYYYmmdd_HHMMSS", each field within its range.
bool e_carimbo(const std::string& s) {
    if (s.size() != TAMANHO_CARIMBO || s[8] != '_') return false;
    for (std::size_t i = 0; i < TAMANHO_CARIMBO; ++i) {
        if (i != 8 && (s[i] < '0' || s[i] > '9')) return false;
    }
    const int mes = numero(s, 4), dia = numero(s, 6);
    return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31 && numero(s, 9) <= 23 && numero(s, 11) <= 59 &&
           numero(s, 13) <= 60;
}

// The time stamp a name carries as a run folder or as its archive; empty for any other name.
std::string carimbo_do_nome(const std::string& nome) {
    const bool zip = nome.size() == TAMANHO_CARIMBO + ZIP.size() && nome.ends_with(ZIP);
    const std::string base = zip ? nome.substr(0, TAMANHO_CARIMBO) : nome;
    return e_carimbo(base) ? base : std::string();
}

// A backup entry is a real folder named by a time stamp or a regular file named by one plus
// ".zip"; links, other kinds and other names are never the agent's.
std::string carimbo_de(const plataforma::Entrada& e) {
    const std::string carimbo = carimbo_do_nome(e.nome);
    if (carimbo.empty()) return {};
    const bool zip = e.nome.size() > TAMANHO_CARIMBO;
    const auto esperado = zip ? plataforma::TipoEntrada::arquivo : plataforma::TipoEntrada::pasta;
    return e.tipo == esperado ? carimbo : std::string();
}

}  // namespace

void manter_ultimos_backups(const std::string& backup_feito, long long manter) {
    if (manter <= 0) return;
    const auto feito = caminho(backup_feito);
    const std::string pasta = texto(feito.parent_path());
    const std::string carimbo_feito = carimbo_do_nome(texto(feito.filename()));
    if (carimbo_feito.empty() || !texto(feito.parent_path().filename()).starts_with("BACKUP_")) return;

    // Newest first. A compaction that failed can leave a run folder and a partial archive
    // under one time stamp: together they are one backup.
    std::map<std::string, std::vector<std::string>, std::greater<>> anteriores;
    try {
        for (const plataforma::Entrada& e : plataforma::listar_sem_seguir(pasta)) {
            const std::string carimbo = carimbo_de(e);
            if (!carimbo.empty() && carimbo != carimbo_feito) anteriores[carimbo].push_back(e.nome);
        }
    } catch (const std::exception& e) {
        log(std::string("Erro ao listar os backups antigos: ") + e.what());
        return;
    }

    long long mantidos = 1;  // the backup just made
    for (const auto& [carimbo, nomes] : anteriores) {
        if (mantidos < manter) {
            ++mantidos;
            continue;
        }
        for (const std::string& nome : nomes) {
            const std::string alvo = juntar_caminho(pasta, nome);
            try {
                plataforma::remover_sem_seguir(pasta, nome);
                log("Backup antigo removido: " + alvo);
            } catch (const std::exception& e) {
                log("Erro ao remover o backup antigo " + alvo + ": " + e.what());
            }
        }
    }
}

}  // namespace halvora
