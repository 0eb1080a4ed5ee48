// The per-user installer in a fresh Wine prefix: a silent install puts the program, its icon
// and the Start-menu shortcut in place; the first start writes the Run value; a silent
// uninstall ends the running agent, removes all of that and keeps the user's data folder.
#include "wine_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string RUN = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool aguardar_ate(const std::function<bool()>& condicao, std::chrono::seconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() >= fim) return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// The bytes of `texto` as UTF-16LE, the way a .lnk file stores its strings.
std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(InstaladorWindows, InstalaIniciaEDesinstalaMantendoOsDados) {
    const char* setup = std::getenv("HALVORA_WIN_SETUP");
    ASSERT_TRUE(setup && *setup) << "HALVORA_WIN_SETUP names the installer";
    PrefixoWine prefixo;
    const std::string pasta_windows = prefixo.perfil_windows() + "\\AppData\\Local\\Programs\\Halvora Backup Agent";
    const fs::path pasta = prefixo.unix(pasta_windows);
    const fs::path atalho = fs::path(prefixo.perfil_unix()) /
                            "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Halvora Backup Agent.lnk";

    {
        AgenteWine instalador(prefixo, setup, {"/S"}, {});
        ASSERT_EQ(instalador.esperar(120s), 0);
    }
    for (const char* nome : {"halvora-backup-agent.exe", "icon.ico", "desinstalar.exe"})
        EXPECT_TRUE(fs::is_regular_file(pasta / nome)) << nome;
    ASSERT_TRUE(fs::is_regular_file(atalho));
    std::ifstream f(atalho, std::ios::binary);
    const std::string lnk((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The working folder is the install folder, where the tray finds icon.ico.
    EXPECT_TRUE(lnk.find(utf16le(pasta_windows)) != std::string::npos ||
                lnk.find(pasta_windows) != std::string::npos);
    // A silent install starts nothing, so nothing has written the Run value yet.
    EXPECT_FALSE(prefixo.valor_registro(RUN, "HalvoraBackupAgent"));

    AgenteWine agente(prefixo, pasta_windows + "\\halvora-backup-agent.exe", {"--silent"}, {});
    std::optional<std::string> run;
    ASSERT_TRUE(aguardar_ate([&] { return (run = prefixo.valor_registro(RUN, "HalvoraBackupAgent")).has_value(); },
                             90s));
    EXPECT_EQ(*run, "\"" + pasta_windows + "\\halvora-backup-agent.exe\" --silent");
    const fs::path log = fs::path(prefixo.dados_unix()) / "backup_agent.log";
    ASSERT_TRUE(aguardar_ate(
        [&] {
            const auto l = mensagens_log_de(log.string());
            return std::find(l.begin(), l.end(), "Agente rodando em modo silencioso...") != l.end();
        },
        30s));

    // The agent still runs: the uninstaller must end it to remove its executable.
    {
        AgenteWine desinstalador(prefixo, pasta_windows + "\\desinstalar.exe", {"/S"}, {});
        ASSERT_TRUE(desinstalador.esperar(60s).has_value());
    }
    // It goes on from a copy of itself in the temporary folder.
    EXPECT_TRUE(aguardar_ate([&] { return !fs::exists(pasta); }, 60s)) << "install folder left behind";
    EXPECT_TRUE(agente.esperar(30s).has_value()) << "the agent still runs";
    EXPECT_FALSE(fs::exists(atalho));
    EXPECT_FALSE(prefixo.valor_registro(RUN, "HalvoraBackupAgent"));
    EXPECT_TRUE(fs::is_regular_file(log)) << "the data folder must stay";
}

}  // namespace
}  // namespace halvora::teste
