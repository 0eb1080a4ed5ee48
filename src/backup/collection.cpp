#include "backup/collection.h"

#include "backup/folder_walk.h"
#include "backup/source_clash.h"
#include "platform/environment.h"
#include "platform/file_copy.h"
#include "runtime/app_state.h"
#include "runtime/utf8_path.h"

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace halvora {

namespace fs = std::filesystem;

namespace {

std::string nome_computador() {
    const auto nome = plataforma::variavel("COMPUTERNAME");
    return nome && !nome->empty() ? *nome : "PC";
}

std::string carimbo_agora() {
    const std::tm agora = plataforma::hora_local(std::time(nullptr));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &agora);
    return buf;
}

bool tem_extensao(std::string nome, const std::vector<std::string>& extensoes) {
    for (char& c : nome) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const std::string& ext : extensoes) {
        if (nome.size() >= ext.size() && nome.compare(nome.size() - ext.size(), ext.size(), ext) == 0) return true;
    }
    return false;
}

bool acima_do_limite(std::uintmax_t tamanho, long long max_bytes) {
    return max_bytes < 0 || tamanho > static_cast<std::uintmax_t>(max_bytes);
}

// Resolves links and "..", so that a destination inside a source folder is recognised
// whichever way either path was written.
fs::path canonico(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    if (!ec) return c;
    c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
}

void criar_pasta_da_execucao(const fs::path& pasta, const std::string& texto_pasta) {
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (!ec && !fs::is_directory(pasta, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw std::runtime_error("não foi possível criar a pasta " + texto_pasta + ": " + ec.message());
}

}  // namespace

ContagemCopia copiar_arquivos(const std::string& destino_base, const std::vector<std::string>& extensoes,
                              long long max_bytes) {
    ContagemCopia c;
    const std::string pasta_computador = juntar_caminho(destino_base, "BACKUP_" + nome_computador());
    c.destino_final = juntar_caminho(pasta_computador, carimbo_agora());
    const fs::path destino = caminho(c.destino_final);
    criar_pasta_da_execucao(destino, c.destino_final);

    // With the destination root inside a source folder, earlier run folders and archives, and
    // the run folder being filled, would be copied again (the last one without end).
    const fs::path excluida = canonico(caminho(pasta_computador));

    fs::path pasta_criada;
    CopiasDeDocuments de_documents;
    bool em_documents = true;
    const AoArquivo copiar = [&](const fs::path& relativa, const fs::directory_entry& arquivo) {
        const fs::path nome = arquivo.path().filename();
        if (!tem_extensao(texto(nome), extensoes)) {
            ++c.ignorados;
            return;
        }
        std::error_code ec;
        const std::uintmax_t tamanho = fs::file_size(arquivo.path(), ec);
        if (ec || acima_do_limite(tamanho, max_bytes)) {
            ++c.ignorados;
            if (!ec) ++c.acima_do_limite;
            return;
        }
        const fs::path alvo = relativa.empty() ? destino : destino / relativa;
        if (alvo != pasta_criada) {
            fs::create_directories(alvo, ec);
            if (ec) {
                ++c.erros;
                return;
            }
            pasta_criada = alvo;
        }
        if (!em_documents && !de_documents.abrir_espaco(alvo / nome)) {
            ++c.erros;
            return;
        }
        if (plataforma::copiar_arquivo(arquivo.path(), alvo / nome)) {
            ++c.copiados;
            if (em_documents) de_documents.registrar(alvo / nome);
        } else {
            ++c.erros;
        }
    };
    // PASTAS_PADRAO is Documents, then Desktop.
    for (const std::string& fonte : PASTAS_PADRAO) {
        percorrer_pasta(canonico(caminho(fonte)), excluida, copiar);
        em_documents = false;
    }
    return c;
}

}  // namespace halvora
