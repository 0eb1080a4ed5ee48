/*
 * Reads and rewrites the agent's small JSON state file. ler_json reads at most 64 KiB, parses with
 * a nesting limit and falls back to an empty object on any failure. de_json then keeps only the
 * values that have the expected type. atualizar_estado_agente edits this typed view through the
 * caller's callback, writes the known keys back into the raw object so that unknown keys survive,
 * and replaces the file atomically. Both entry points hold trava_estado, so two calls in this
 * process never interleave a read and a write.
 */
#include "runtime/agent_state.h"

#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "runtime/app_state.h"
#include "runtime/config_file.h"
#include "runtime/event_log.h"

#include <mutex>

namespace halvora {

namespace {

// A real state file is a few hundred bytes.
constexpr std::size_t LIMITE_ESTADO = 64 * 1024;
// The stored object nests two levels deep (the root and ultima_execucao); a deeper text comes back
// as a discarded value and is read as empty.
constexpr int PROFUNDIDADE_MAXIMA = 8;

std::mutex trava_estado;

Config ler_json() {
    const auto lido = plataforma::ler_arquivo_limitado(arquivo_estado(), LIMITE_ESTADO);
    // A missing, oversized or unreadable file all give an empty object, so every field loads as
    // absent.
    if (lido.estado != plataforma::LeituraLimitada::Estado::lido) return Config::object();
    Config j = json_limitado(lido.conteudo, PROFUNDIDADE_MAXIMA);
    // Covers both a discarded value (bad JSON or too deep) and valid JSON that is an array or a
    // scalar.
    if (!j.is_object()) return Config::object();
    return j;
}

// Nothing when the key is absent or not a string; for example {"fim": 5} gives nothing for "fim".
std::optional<std::string> texto(const Config& j, const char* chave) {
    const auto it = j.find(chave);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

EstadoAgente de_json(const Config& j) {
    EstadoAgente e;
    if (const auto it = j.find("ultima_execucao"); it != j.end() && it->is_object()) {
        const auto inicio = texto(*it, "inicio");
        const auto fim = texto(*it, "fim");
        const auto resultado = texto(*it, "resultado");
        // All or nothing: if any of the three fields is missing or not text, the whole last run is
        // dropped.
        if (inicio && fim && resultado) e.ultima_execucao = UltimaExecucao{*inicio, *fim, *resultado};
    }
    e.ultimo_dia_horario1 = texto(j, "ultimo_dia_horario1");
    e.ultimo_dia_horario2 = texto(j, "ultimo_dia_horario2");
    return e;
}

// An absent value removes the key instead of writing null, so the next load sees it as missing.
void gravar_opcional(Config& j, const char* chave, const std::optional<std::string>& valor) {
    if (valor) j[chave] = *valor;
    else j.erase(chave);
}

}  // namespace

std::string arquivo_estado() { return juntar_caminho(APPDATA_DIR, "estado_agente.json"); }

EstadoAgente carregar_estado_agente() {
    std::lock_guard lk(trava_estado);
    return de_json(ler_json());
}

void atualizar_estado_agente(const std::function<void(EstadoAgente&)>& mudar) {
    std::lock_guard lk(trava_estado);
    try {
        // Reads the raw object here rather than calling carregar_estado_agente, which would lock
        // trava_estado a second time and would also lose the unknown keys.
        Config j = ler_json();
        EstadoAgente e = de_json(j);
        mudar(e);
        if (e.ultima_execucao) {
            j["ultima_execucao"] = Config{{"inicio", e.ultima_execucao->inicio},
                                        {"fim", e.ultima_execucao->fim},
                                        {"resultado", e.ultima_execucao->resultado}};
        } else {
            j.erase("ultima_execucao");
        }
        gravar_opcional(j, "ultimo_dia_horario1", e.ultimo_dia_horario1);
        gravar_opcional(j, "ultimo_dia_horario2", e.ultimo_dia_horario2);
        // Indented by 4, with ensure_ascii off, so non-ASCII text is written as raw UTF-8.
        plataforma::gravar_arquivo_atomico(arquivo_estado(), j.dump(4, ' ', false) + "\n");
    } catch (const std::exception& ex) {
        // Also catches an exception thrown by mudar; in that case nothing is written.
        log(std::string("Erro ao gravar o estado do agente: ") + ex.what());
    }
}

}  // namespace halvora
