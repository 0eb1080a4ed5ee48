#include "backup/compaction.h"

#include "backup/folder_walk.h"
#include "backup/megabytes.h"
#include "backup/zip_writer.h"
#include "platform/file_copy.h"
#include "platform/no_follow_tree.h"
#include "runtime/event_log.h"
#include "runtime/log_text.h"
#include "runtime/utf8_path.h"

#include <stdexcept>

namespace halvora {

namespace fs = std::filesystem;

namespace {

// Writes the archive and returns the stored files' total size before compression. A file that
// cannot be added stops the walk; the archive still gets the entries before the first failure
// in walk order, which is then thrown.
std::uint64_t gravar_zip(const fs::path& pasta, const fs::path& arquivo_zip) {
    // The walk passes over a folder it cannot list; here that would pass for an empty folder.
    std::error_code ec;
    if (!fs::is_directory(pasta, ec)) {
        throw std::runtime_error(texto(pasta) + ": " + (ec ? ec.message() : std::string("não é uma pasta")));
    }
    EscritorZip zip(arquivo_zip);
    const std::string raiz = texto(pasta.filename());
    std::uint64_t total = 0;
    std::string falha;
    try {
        const auto adicionar = [&](const fs::path& relativa, const fs::directory_entry& arquivo) {
            // A link or anything else that is not a regular file (one planted in a shared
            // destination, say) is left out and told, never followed.
            if (!plataforma::arquivo_comum_sem_link(arquivo.path())) {
                log("Ignorado na compactação (não é um arquivo comum): " + texto_externo(texto(arquivo.path())));
                return;
            }
            std::string nome = raiz;
            for (const fs::path& parte : relativa) nome.append("/").append(texto(parte));
            nome.append("/").append(texto(arquivo.path().filename()));
            total += zip.adicionar(arquivo.path(), nome);
        };
        percorrer_pasta(pasta, {}, adicionar, Percurso::destino);
    } catch (const std::exception& e) {
        falha = e.what();
    }
    // Throws the failure of a file added before the one that stopped the walk, if any.
    zip.fechar(falha.empty());
    if (!falha.empty()) throw std::runtime_error(falha);
    return total;
}

// Never through a link or a junction that another account may have put in the run folder;
// read-only copies are made writable first, since Windows refuses to delete them.
void remover_pasta(const fs::path& pasta) {
    plataforma::remover_sem_seguir(texto(pasta.parent_path()), texto(pasta.filename()));
}

}  // namespace

std::string compactar_pasta(const std::string& caminho_pasta, const Config& cfg, std::string* arquivo_completo) {
    const auto ativo = cfg.find("compactar_ativo");
    if (ativo == cfg.end() || !flag_ligada(*ativo)) return {};

    log("Iniciando compactação de: " + caminho_pasta);
    fs::path pasta = caminho(caminho_pasta);
    if (!pasta.has_filename()) pasta = pasta.parent_path();
    fs::path arquivo_zip = pasta;
    arquivo_zip += ".zip";
    const std::string caminho_zip = texto(arquivo_zip);
    try {
        const std::uint64_t total = gravar_zip(pasta, arquivo_zip);
        log("Compactação concluída: " + caminho_zip + " | Tamanho Original: " + megabytes_com_duas_casas(total) +
            " MB");
        if (arquivo_completo) *arquivo_completo = caminho_zip;
        remover_pasta(pasta);
        log("Pasta original excluída: " + caminho_pasta);
        return caminho_zip;
    } catch (const std::exception& e) {
        // The text names files of the run folder, which may come from anywhere.
        log("ERRO durante a compactação: " + texto_externo(e.what()));
        return {};
    }
}

}  // namespace halvora
