// XDG autostart entry: $XDG_CONFIG_HOME/autostart/HalvoraBackupAgent.desktop.
#include "platform/autostart.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace halvora::plataforma {

namespace {

// Exec= quoting of the desktop entry format: inside double quotes, ", `, $ and \ are
// escaped with a backslash, and the line as a whole escapes backslashes once more.
std::string citar_exec(const std::string& caminho) {
    std::string citado = "\"";
    for (char c : caminho) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
        citado += c;
    }
    citado += '"';
    std::string linha;
    for (char c : citado) {
        if (c == '\\') linha += '\\';
        linha += c;
    }
    return linha;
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

    const std::string entrada =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Halvora Backup Agent\n"
        "Exec=" + citar_exec(executavel) + " --silent\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    gravar_arquivo_atomico((pasta / "HalvoraBackupAgent.desktop").string(), entrada);
}

}  // namespace halvora::plataforma
