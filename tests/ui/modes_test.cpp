// The agent facing a display that the environment names but that cannot be opened.
#include "support/agent_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <csignal>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::ProcessoAgente;

// The empty values remove WAYLAND_DISPLAY and QT_QPA_PLATFORM from the child's environment, so
// DISPLAY is the only display the agent is given.
std::map<std::string, std::string> ambiente(const teste::TempHome& home) {
    // No X server listens on display 4711.
    return {{"HOME", home.raiz()},
            {"XDG_CONFIG_HOME", home.caminho(".config")},
            {"XDG_DATA_HOME", home.caminho(".local/share")},
            {"DISPLAY", ":4711"},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""}};
}

TEST(TelaInacessivel, ModoJanelaExplicaESaiComUmSemAbortar) {
    teste::TempHome home;
    ProcessoAgente agente({}, ambiente(home));
    // If no status comes within 20 s, the agent hung instead of exiting.
    const auto status = agente.esperar(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1) << agente.erros();
    EXPECT_NE(agente.erros().find("não foi possível abrir a sessão gráfica"), std::string::npos) << agente.erros();
}

TEST(TelaInacessivel, ModoSilenciosoSegueSemIcone) {
    teste::TempHome home;
    ProcessoAgente agente({"--silent"}, ambiente(home));
    // In silent mode the agent must still be running after 3 s, even though the display cannot be
    // opened.
    EXPECT_FALSE(agente.esperar(3s).has_value()) << agente.erros();
    const auto linhas = home.mensagens_log();
    // The log must hold exactly three messages, with the silent-mode notice last.
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[2], "Agente rodando em modo silencioso...");
    // SIGTERM asks the agent to stop. If its exit is never observed, the destructor kills and
    // reaps it.
    agente.sinalizar(SIGTERM);
}

}  // namespace
}  // namespace halvora
