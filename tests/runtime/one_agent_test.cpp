// One agent per user: a second start, in either mode, runs no scheduler, writes no log line
// and ends with status 0 saying so; a killed agent's lock never blocks the next start.
#include "platform/single_instance.h"
#include "runtime/app_state.h"
#include "runtime/one_agent.h"
#include "support/agent_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using plataforma::TravaInstancia;
using teste::aguardar;
using teste::ProcessoAgente;
using teste::TempHome;

// Environment for a child agent: HOME and the XDG folders point inside the temporary home, and
// both display variables are empty, so the agent finds no graphical session.
std::map<std::string, std::string> sem_tela(const TempHome& home) {
    return {{"HOME", home.raiz()},
            {"XDG_CONFIG_HOME", home.caminho(".config")},
            {"XDG_DATA_HOME", home.caminho(".local/share")},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

// The first lock on the file is adquirida and a second one on the same path is ocupada. Only the
// holder's anotar changes the note read by nota_do_agente, and each call replaces the previous
// note. The file is created with mode 0600, and the lock is free again once the holder is
// destroyed.
TEST(UmAgentePorUsuario, TravaExclusivaQueSaiComQuemATem) {
    TempHome home;
    const std::string arquivo = arquivo_trava_agente();
    {
        TravaInstancia primeira(arquivo);
        ASSERT_EQ(primeira.estado(), TravaInstancia::Estado::adquirida) << primeira.erro();
        TravaInstancia segunda(arquivo);
        EXPECT_EQ(segunda.estado(), TravaInstancia::Estado::ocupada);
        primeira.anotar(NOTA_SEM_TELA);
        EXPECT_EQ(nota_do_agente(), NOTA_SEM_TELA);
        primeira.anotar(NOTA_COM_TELA);
        EXPECT_EQ(nota_do_agente(), NOTA_COM_TELA);
        segunda.anotar(NOTA_SEM_TELA);  // only the holder writes
        EXPECT_EQ(nota_do_agente(), NOTA_COM_TELA);
        struct stat st {};
        ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Both locks from the block are destroyed by now, so a fresh one must get the lock.
    TravaInstancia depois(arquivo);
    EXPECT_EQ(depois.estado(), TravaInstancia::Estado::adquirida);
}

// A directory and then a FIFO in the lock's place both give falhou instead of blocking. The FIFO
// case also checks the exact error text.
TEST(UmAgentePorUsuario, OQueNaoEArquivoComumNoLugarFalhaSemTravar) {
    TempHome home;
    const std::string arquivo = arquivo_trava_agente();
    std::filesystem::create_directories(arquivo);
    EXPECT_EQ(TravaInstancia(arquivo).estado(), TravaInstancia::Estado::falhou);
    // The directory was created empty, so remove takes it away and leaves the path free for
    // mkfifo.
    std::filesystem::remove(arquivo);
    ASSERT_EQ(::mkfifo(arquivo.c_str(), 0600), 0);
    const TravaInstancia fifo(arquivo);
    EXPECT_EQ(fifo.estado(), TravaInstancia::Estado::falhou);
    EXPECT_EQ(fifo.erro(), "não é um arquivo comum");
}

// The first agent must log at least two start-up lines before the second one starts, so the lock
// is surely held. Its lines are saved so the test can show later that the second start added
// nothing.
TEST(UmAgentePorUsuario, SegundoInicioSemTelaDizESaiComZero) {
    TempHome home;
    ProcessoAgente primeiro({"--silent"}, sem_tela(home));
    ASSERT_TRUE(aguardar([&] { return home.mensagens_log().size() >= 2; }, 10s)) << primeiro.erros();
    const auto linhas = home.mensagens_log();

    const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
        {{"--silent"}, MSG_JA_RODANDO},
        {{}, MSG_JA_RODANDO_SEM_TELA},
    };
    // Window mode with no display would normally end with status 1. Here the lock check must come
    // first, so the process exits 0 and prints its own already-running message.
    for (const auto& [args, linha] : casos) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ProcessoAgente segundo(args, sem_tela(home));
        const auto status = segundo.esperar(10s);
        ASSERT_TRUE(status.has_value()) << "o segundo agente continuou rodando";
        EXPECT_EQ(*status, 0) << segundo.erros();
        EXPECT_EQ(segundo.saida(), linha + "\n");
        EXPECT_EQ(segundo.erros(), "");
    }
    EXPECT_EQ(home.mensagens_log(), linhas);
    // The first agent is still alive: no exit status within 100 ms.
    EXPECT_FALSE(primeiro.esperar(100ms).has_value());
}

// How many agents have reached their silent loop in this home.
long silenciosos(const TempHome& home) {
    // Counts whole log lines equal to the silent-loop message; each agent that starts writes it
    // once.
    const std::vector<std::string> linhas = home.mensagens_log();
    return std::count(linhas.begin(), linhas.end(), "Agente rodando em modo silencioso...");
}

// SIGKILL gives the agent no chance to clean up, so its lock file is left behind, as the exists
// assertion confirms. The new agent must still reach its silent loop, which makes two such lines
// in the shared log, and must keep running.
TEST(UmAgentePorUsuario, AgenteMortoNaoImpedeONovo) {
    TempHome home;
    {
        ProcessoAgente morto({"--silent"}, sem_tela(home));
        ASSERT_TRUE(aguardar([&] { return silenciosos(home) >= 1; }, 10s)) << morto.erros();
        morto.sinalizar(SIGKILL);
        ASSERT_TRUE(morto.esperar(10s).has_value());
    }
    ASSERT_TRUE(std::filesystem::exists(arquivo_trava_agente()));
    ProcessoAgente novo({"--silent"}, sem_tela(home));
    ASSERT_TRUE(aguardar([&] { return silenciosos(home) >= 2; }, 10s)) << novo.saida() << novo.erros();
    EXPECT_FALSE(novo.esperar(500ms).has_value());
    novo.sinalizar(SIGTERM);
}

}  // namespace
}  // namespace halvora
