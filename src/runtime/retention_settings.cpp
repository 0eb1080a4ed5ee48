/*
 * Reads manter_backups and executar_perdido in two layers. The ler_ functions return nothing for a
 * stored value of the wrong kind. The plain functions turn that nothing into the default and log
 * the raw stored value.
 */
#include "runtime/retention_settings.h"

#include "runtime/event_log.h"

#include <climits>

namespace halvora {

namespace {

// The stored value, or nothing when the key is missing (a record not loaded from the file).
const Config* valor(const Config& cfg, const char* chave) {
    const auto it = cfg.find(chave);
    return it == cfg.end() ? nullptr : &*it;
}

}  // namespace

std::optional<long long> ler_manter_backups(const Config& cfg) {
    const Config* v = valor(cfg, "manter_backups");
    if (!v) return 0;
    if (v->is_number_unsigned()) {
        const auto n = v->get<unsigned long long>();
        // Unsigned values above LLONG_MAX are clamped instead of wrapped, so a huge count can
        // never turn into a negative one.
        return n > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(n);
    }
    // A negative integer falls through to nothing, as do floats, text and every other kind.
    if (v->is_number_integer() && v->get<long long>() >= 0) return v->get<long long>();
    return std::nullopt;
}

std::optional<bool> ler_executar_perdido(const Config& cfg) {
    const Config* v = valor(cfg, "executar_perdido");
    if (!v) return false;
    if (!v->is_number_integer()) return std::nullopt;
    return v->get<long long>() != 0;
}

long long manter_backups(const Config& cfg) {
    if (const auto n = ler_manter_backups(cfg)) return *n;
    // at() finds the key here, because nothing is returned only when the key is present.
    log("Número de backups a manter inválido (" + cfg.at("manter_backups").dump() + "); mantendo todos os backups.");
    return 0;
}

bool executar_perdido(const Config& cfg) {
    if (const auto ligado = ler_executar_perdido(cfg)) return *ligado;
    log("Opção de executar backups perdidos inválida (" + cfg.at("executar_perdido").dump() + "); desligada.");
    return false;
}

}  // namespace halvora
