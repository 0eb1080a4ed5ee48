/*
 * Keeps a Documents file and a Desktop file with the same relative path apart. Each Documents copy
 * is registered by its native path. Before a Desktop copy goes to the same path, abrir_espaco
 * renames the Documents copy to a free side name made by nome_ao_lado.
 */
#include "backup/source_clash.h"

#include "runtime/event_log.h"
#include "runtime/log_text.h"
#include "runtime/utf8_path.h"

namespace halvora {

namespace fs = std::filesystem;

fs::path nome_ao_lado(const fs::path& copia) {
    const std::string nome = texto(copia.filename());
    // The extension is what follows the last dot; a name whose only dot leads it has none.
    const std::size_t ponto = nome.find_last_of('.');
    // Because ponto must be above 0, ".bashrc" has no extension and becomes ".bashrc (Documents)".
    const bool tem_extensao = ponto != std::string::npos && ponto > 0;
    const std::string base = tem_extensao ? nome.substr(0, ponto) : nome;
    const std::string extensao = tem_extensao ? nome.substr(ponto) : "";
    std::error_code ec;
    for (int n = 1;; ++n) {
        const std::string marca = n == 1 ? " (Documents)" : " (Documents " + std::to_string(n) + ")";
        const fs::path candidato = copia.parent_path() / caminho(base + marca + extensao);
        // symlink_status counts even a dangling link as taken. The loop ends only at a free name.
        if (!fs::exists(fs::symlink_status(candidato, ec))) return candidato;
    }
}

void CopiasDeDocuments::registrar(const fs::path& copia) { copias_.insert(copia.native()); }

bool CopiasDeDocuments::abrir_espaco(const fs::path& alvo) {
    const auto it = copias_.find(alvo.native());
    if (it == copias_.end()) return true;
    // The path is removed from the set before the rename is tried, so any later call for it
    // returns true, even after this move fails.
    copias_.erase(it);
    const fs::path ao_lado = nome_ao_lado(alvo);
    std::error_code ec;
    fs::rename(alvo, ao_lado, ec);
    if (ec) {
        log("Não foi possível manter o arquivo de Documents " + texto_externo(texto(alvo)) +
            " ao lado do arquivo de Desktop: " + ec.message());
        return false;
    }
    log("Mesmo caminho em Documents e Desktop: " + texto_externo(texto(alvo)) +
        " é o de Desktop; o de Documents foi mantido como " + texto_externo(texto(ao_lado.filename())));
    return true;
}

}  // namespace halvora
