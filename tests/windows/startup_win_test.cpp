// Start-up under Windows: the data folder under an accented APPDATA, and a missing Run key
// that is reported while start-up goes on into silent mode.
#include "runtime/app_state.h"
#include "runtime/lifecycle.h"
#include "runtime/utf8_path.h"
#include "support/ambiente_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace halvora {
namespace {

TEST(StartupWin, ChaveRunAusenteNaoParaOInicioEmModoSilencioso) {
    teste::PerfilTemporario perfil;
    const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, run), ERROR_SUCCESS);

    auto fim = std::async(std::launch::async, [] { return iniciar_agente({"--silent"}, Interface{}); });
    const std::string dados = perfil.appdata() + "\\Halvora Backup Agent";
    const std::string arquivo_log = dados + "\\backup_agent.log";
    const std::string silencioso = "Agente rodando em modo silencioso...";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> msgs;
    while (std::chrono::steady_clock::now() < limite) {
        if ((msgs = teste::mensagens_de(arquivo_log)).size() >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    parar_rodando();
    ASSERT_EQ(fim.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fim.get(), 0);

    EXPECT_EQ(APPDATA_DIR, dados);
    EXPECT_TRUE(std::filesystem::is_directory(caminho(dados)));
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].rfind("Erro início automático: ", 0), 0u) << msgs[0];
    EXPECT_EQ(msgs[1], "Nenhum backup executado até agora.");
    EXPECT_EQ(msgs[2], silencioso);
    const std::string arquivo = teste::ler_arquivo(arquivo_log);
    EXPECT_EQ(arquivo.substr(arquivo.size() - silencioso.size() - 2), silencioso + "\r\n");

    // Put the key back for the tests that follow in this prefix.
    HKEY chave = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, run, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &chave, nullptr);
    RegCloseKey(chave);
}

}  // namespace
}  // namespace halvora
