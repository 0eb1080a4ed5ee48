/*
 * Gathers a run's failures into one result object. Callers mark destinations active, record
 * failures or a fatal error, and judge each destination's counts. `codigo` then picks the outcome,
 * and the status and notification texts are both derived from that single code. `carimbo_estado`
 * writes the stamp that the last-run line reformats.
 */
#include "backup/run_outcome.h"

#include "backup/collection.h"

#include <cstdio>

namespace halvora {

namespace {

// The notification shows only the start of a long failure text (a path, say).
constexpr std::size_t LIMITE_AVISO = 160;

std::string juntar(const std::vector<std::string>& partes) {
    std::string s;
    // The separator goes only between parts, so a single part has no comma.
    for (const std::string& p : partes) s += (s.empty() ? "" : ", ") + p;
    return s;
}

std::string encurtar(std::string s) {
    if (s.size() <= LIMITE_AVISO) return s;
    std::size_t corte = LIMITE_AVISO;
    // Never cut a UTF-8 character in two.
    while (corte > 0 && (static_cast<unsigned char>(s[corte]) & 0xC0) == 0x80) --corte;
    s.resize(corte);
    return s + "…";
}

}  // namespace

bool destino_concluido(const ContagemCopia& c, bool compactar, const std::string& arquivo_zip) {
    // Without compaction the archive name is ignored. With it, an empty name means no archive was
    // produced.
    return c.erros == 0 && (!compactar || !arquivo_zip.empty());
}

void ResultadoExecucao::fatal(const std::string& e) {
    fatal_ = true;
    falhas_.push_back(e);
}

bool ResultadoExecucao::avaliar_destino(const std::string& nome, const ContagemCopia& c, bool compactar,
                                        const std::string& arquivo_zip) {
    if (destino_concluido(c, compactar, arquivo_zip)) return true;
    std::vector<std::string> motivos;
    if (c.erros > 0) motivos.push_back(std::to_string(c.erros) + " erro(s) de cópia");
    if (compactar && arquivo_zip.empty()) motivos.push_back("compactação");
    // With 3 copy errors and a failed compaction this records "<nome> (3 erro(s) de cópia,
    // compactação)".
    falhou(nome + " (" + juntar(motivos) + ")");
    return false;
}

const char* ResultadoExecucao::codigo() const {
    // Precedence runs fatal, then no destination, then any recorded failure. A fatal error
    // therefore wins even when no destination was on.
    if (fatal_) return FALHA;
    if (!algum_destino_) return SEM_DESTINO;
    return falhas_.empty() ? SUCESSO : COM_ERROS;
}

std::string ResultadoExecucao::texto_status() const {
    const std::string c = codigo();
    if (c == FALHA) return "Status: \u274C Ocioso (Backup falhou - veja o log)";
    if (c == SEM_DESTINO) return "Status: \u26A0\uFE0F Ocioso (Nenhum destino ativo)";
    if (c == COM_ERROS) return "Status: \u26A0\uFE0F Ocioso (Backup com erros - veja o log)";
    return "Status: \u2705 Ocioso (Backup Conclu\u00EDdo)";
}

std::string ResultadoExecucao::texto_aviso(const std::tm& inicio) const {
    char hora[8];
    // Keeping each field below 100 keeps "HH:MM" and its terminator within the eight bytes.
    std::snprintf(hora, sizeof hora, "%02d:%02d", inicio.tm_hour % 100, inicio.tm_min % 100);
    const std::string c = codigo();
    const std::string backup = std::string("Backup das ") + hora;
    if (c == FALHA) return backup + " falhou: " + encurtar(juntar(falhas_)) + ". Veja o log.";
    if (c == SEM_DESTINO) return backup + " não copiou nada: nenhum destino ativo (Rede ou Pasta Local).";
    if (c == COM_ERROS) return backup + " terminou com erros: " + encurtar(juntar(falhas_)) + ". Veja o log.";
    return {};
}

std::string carimbo_estado(const std::tm& t) {
    char buf[32];
    // Produces the 19-character form, with '-' at 4 and 7 and a space at 10, which the last-run
    // line checks before reformatting.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    return buf;
}

}  // namespace halvora
