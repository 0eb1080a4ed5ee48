#include "backup/collection.h"

#include "backup/backup_folders.h"
#include "backup/folder_walk.h"
#include "backup/source_clash.h"
#include "platform/environment.h"
#include "platform/file_copy.h"
#include "runtime/app_state.h"
#include "runtime/utf8_path.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace halvora {

namespace fs = std::filesystem;

namespace {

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

// The root as configured (links there are the user's choice); below it, BACKUP_<computer>
// and the run folder are taken only as real folders, so a link planted there by someone who
// can write to a shared root never leads the copies elsewhere.
plataforma::PastaDestino criar_pasta_da_execucao(const fs::path& raiz, const fs::path& abaixo,
                                                 const std::string& texto_pasta) {
    std::error_code ec;
    try {
        fs::create_directories(raiz, ec);
        if (!ec) return plataforma::PastaDestino::raiz(raiz).subpasta(abaixo);
    } catch (const std::system_error& e) {
        ec = e.code();
    }
    const std::string motivo = ec == std::errc::too_many_symbolic_link_levels
                                   ? std::string("há um link no lugar de uma pasta, e links nunca são seguidos no destino")
                                   : ec.message();
    throw std::runtime_error("não foi possível criar a pasta " + texto_pasta + ": " + motivo);
}

}  // namespace

ContagemCopia copiar_arquivos(const std::string& destino_base, const std::vector<std::string>& extensoes,
                              long long max_bytes, const std::vector<std::string>& outras_pastas_backup) {
    ContagemCopia c;
    const std::string pasta_computador = pasta_do_computador(destino_base);
    const std::string carimbo = carimbo_agora();
    c.destino_final = juntar_caminho(pasta_computador, carimbo);
    const plataforma::PastaDestino pasta_execucao =
        criar_pasta_da_execucao(caminho(destino_base), caminho("BACKUP_" + nome_computador()) / carimbo, c.destino_final);

    // With a destination root inside a source folder, earlier run folders and archives, and
    // the run folder being filled, would be copied again (the last one without end); those of
    // the other destinations would be copied into this one, and back again at the next run.
    std::vector<fs::path> excluidas{canonico(caminho(pasta_computador))};
    for (const std::string& outra : outras_pastas_backup) excluidas.push_back(canonico(caminho(outra)));

    std::optional<plataforma::PastaDestino> pasta_criada;
    fs::path relativa_criada;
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
        if (!pasta_criada || relativa != relativa_criada) {
            try {
                pasta_criada = pasta_execucao.subpasta(relativa);
                relativa_criada = relativa;
            } catch (const std::system_error&) {
                pasta_criada.reset();
                ++c.erros;
                return;
            }
        }
        if (!em_documents && !de_documents.abrir_espaco(pasta_criada->caminho() / nome)) {
            ++c.erros;
            return;
        }
        if (pasta_criada->copiar(arquivo.path(), nome)) {
            ++c.copiados;
            if (em_documents) de_documents.registrar(pasta_criada->caminho() / nome);
        } else {
            ++c.erros;
        }
    };
    // PASTAS_PADRAO is Documents, then Desktop.
    for (const std::string& fonte : PASTAS_PADRAO) {
        percorrer_pasta(canonico(caminho(fonte)), excluidas, copiar);
        em_documents = false;
    }
    return c;
}

}  // namespace halvora
