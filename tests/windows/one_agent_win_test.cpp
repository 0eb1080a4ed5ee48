// One agent per user under Windows: the byte-range lock in the data folder, its note readable
// while it is held, and a second start that ends at once while the first one runs.
#include "platform/append_file.h"
#include "platform/single_instance.h"
#include "runtime/app_state.h"
#include "runtime/lifecycle.h"
#include "runtime/one_agent.h"
#include "runtime/utf8_path.h"
#include "support/ambiente_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace halvora {
namespace {

using plataforma::TravaInstancia;

// The lock is taken and a second instance finds it busy. Each of two notes is then read back
// through nota_do_agente while the lock is held. After release the lock can be taken again, and
// with a folder put in the file's place it ends in falhou rather than ocupada.
TEST(UmAgenteWin, TravaExclusivaComNotaLegivel) {
    teste::PerfilTemporario perfil;
    perfil.preparar_agente();
    const std::string arquivo = arquivo_trava_agente();
    {
        TravaInstancia primeira(arquivo);
        ASSERT_EQ(primeira.estado(), TravaInstancia::Estado::adquirida) << primeira.erro();
        // The temporary TravaInstancia is destroyed at the end of this statement, so it never
        // holds the lock past this check.
        EXPECT_EQ(TravaInstancia(arquivo).estado(), TravaInstancia::Estado::ocupada);
        primeira.anotar(NOTA_SEM_TELA);
        EXPECT_EQ(nota_do_agente(), NOTA_SEM_TELA);
        primeira.anotar(NOTA_COM_TELA);
        EXPECT_EQ(nota_do_agente(), NOTA_COM_TELA);
    }
    // The first lock was released when its block closed, so a fresh instance acquires again.
    EXPECT_EQ(TravaInstancia(arquivo).estado(), TravaInstancia::Estado::adquirida);
    std::filesystem::remove(caminho(arquivo));
    // The file is replaced by a directory of the same name, which cannot be opened as the lock
    // file.
    std::filesystem::create_directories(caminho(arquivo));
    EXPECT_EQ(TravaInstancia(arquivo).estado(), TravaInstancia::Estado::falhou);
}

// The first agent runs its silent loop on another thread; a second start must return 0 within ten
// seconds, add nothing to the log and leave the first one running.
TEST(UmAgenteWin, SegundoInicioTerminaComZeroSemLog) {
    teste::PerfilTemporario perfil;
    auto primeiro = std::async(std::launch::async, [] { return iniciar_agente({"--silent"}, Interface{}); });
    const std::string arquivo_log = perfil.appdata() + "\\Halvora Backup Agent\\backup_agent.log";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The autostart line, the last run's line, then the silent loop's line.
    while (teste::mensagens_de(arquivo_log).size() < 3 && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto linhas = teste::mensagens_de(arquivo_log);
    // Three lines mean the first agent has reached its loop before the second start is tried.
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas.back(), "Agente rodando em modo silencioso...");

    auto segundo = std::async(std::launch::async, [] { return iniciar_agente({"--silent"}, Interface{}); });
    ASSERT_EQ(segundo.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(segundo.get(), 0);
    EXPECT_EQ(teste::mensagens_de(arquivo_log), linhas);
    // A 100 ms check that the first agent was not stopped by the second start.
    EXPECT_NE(primeiro.wait_for(std::chrono::milliseconds(100)), std::future_status::ready);

    // This ends the first agent's silent loop, so its future becomes ready and returns 0.
    parar_rodando();
    ASSERT_EQ(primeiro.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(primeiro.get(), 0);
}

TEST(UmAgenteWin, AnexoSoEmArquivoComum) {
    teste::PerfilTemporario perfil;
    perfil.preparar_agente();
    const std::string arquivo = juntar_caminho(APPDATA_DIR, "a.log");
    EXPECT_TRUE(plataforma::anexar_arquivo_comum(arquivo, "um\r\n"));
    EXPECT_TRUE(plataforma::anexar_arquivo_comum(arquivo, "dois\r\n"));
    EXPECT_EQ(teste::ler_arquivo(arquivo), "um\r\ndois\r\n");
    // Appending to a path that names a folder returns false.
    EXPECT_FALSE(plataforma::anexar_arquivo_comum(APPDATA_DIR, "x"));
}

}  // namespace
}  // namespace halvora
