// XDG autostart entry: $XDG_CONFIG_HOME/autostart/HalvoraBackupAgent.desktop.
#include "platform/autostart.h"

#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/desktop_entry.h"
#include "platform/environment.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace halvora::plataforma {

namespace {

// A real entry is a few hundred bytes; anything far larger is not one we wrote.
constexpr std::size_t LIMITE_ENTRADA = 64 * 1024;

// An installed agent has icon.ico in <prefix>/share/halvora-backup-agent (see
// cmake/install.cmake); the tray looks for it in the working folder, so the entry starts
// the agent there. A build tree has no such folder, and the entry then names none.
std::string pasta_do_icone(const std::string& executavel) {
    const std::filesystem::path pasta =
        std::filesystem::path(executavel).parent_path().parent_path() / "share" / "halvora-backup-agent";
    std::error_code ec;
    return std::filesystem::is_regular_file(pasta / "icon.ico", ec) ? pasta.string() : std::string();
}

}  // namespace

void registrar_inicio_automatico(const std::string& executavel) {
    auto base = variavel("XDG_CONFIG_HOME");
    const std::filesystem::path pasta =
        (base && !base->empty() ? std::filesystem::path(*base) : std::filesystem::path(pasta_inicial()) / ".config") /
        "autostart";
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) throw std::runtime_error(pasta.string() + ": " + ec.message());

    // The path is rewritten on every start; a user's choice to keep the entry off is not.
    // An entry that cannot be read is left alone rather than switched back on.
    const std::string arquivo = (pasta / "HalvoraBackupAgent.desktop").string();
    const LeituraLimitada atual = ler_arquivo_limitado(arquivo, LIMITE_ENTRADA);
    if (atual.estado == LeituraLimitada::Estado::falhou) throw std::runtime_error(arquivo + ": " + atual.erro);
    const EntradaDesligada desligada =
        atual.estado == LeituraLimitada::Estado::lido ? ler_entrada_desligada(atual.conteudo) : EntradaDesligada{};

    gravar_arquivo_atomico(arquivo, montar_entrada_autostart(executavel, pasta_do_icone(executavel), desligada));
}

}  // namespace halvora::plataforma
