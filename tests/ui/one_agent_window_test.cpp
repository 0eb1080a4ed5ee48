// A second start in window mode while an agent runs for the same user, on a private X display:
// the running agent shows its main window (building it first when it runs --silent) and the
// second start ends with status 0.
#include "runtime/one_agent.h"
#include "support/agent_process.h"
#include "support/temp_home.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::ProcessoAgente;
using teste::SessaoX;

const std::string& CLASSE = teste::CLASSE_AGENTE;

class SegundoInicio : public ::testing::Test {
protected:
    std::unique_ptr<ProcessoAgente> iniciar(const std::vector<std::string>& args) {
        return std::make_unique<ProcessoAgente>(args, teste::ambiente_do_agente(x, home.raiz()));
    }

    std::optional<std::string> janela_principal() const {
        for (const std::string& id : x.janelas(CLASSE))
            if (teste::janela_principal(x, id)) return id;
        return std::nullopt;
    }
    bool janela_principal_visivel() const { return janela_principal().has_value(); }

    teste::TempHome home;
    SessaoX x;
};

TEST_F(SegundoInicio, AgenteEmExecucaoMostraSuaJanelaEmAmbosOsModos) {
    for (const bool silencioso : {false, true}) {
        SCOPED_TRACE(silencioso ? "--silent" : "janela");
        auto agente = iniciar(silencioso ? std::vector<std::string>{"--silent"} : std::vector<std::string>{});
        ASSERT_TRUE(x.esperar_janela(CLASSE, {}, teste::icone_da_bandeja, 20s).has_value()) << agente->erros();
        if (!silencioso) {
            ASSERT_TRUE(teste::aguardar([&] { return janela_principal_visivel(); }, 20s));
            // Closing only hides it.
            x.xdotool("windowactivate --sync " + *janela_principal() + " key alt+F4");
            ASSERT_TRUE(teste::aguardar([&] { return !janela_principal_visivel(); }, 10s));
        }
        EXPECT_FALSE(janela_principal_visivel());
        const size_t linhas = home.mensagens_log().size();

        auto segundo = iniciar({});
        const auto status = segundo->esperar(30s);
        ASSERT_TRUE(status.has_value()) << "o segundo início não terminou";
        EXPECT_EQ(*status, 0) << segundo->erros();
        EXPECT_EQ(segundo->saida(), MSG_JA_RODANDO + " A janela dele foi mostrada.\n") << segundo->erros();
        EXPECT_TRUE(teste::aguardar([&] { return janela_principal_visivel(); }, 10s));
        EXPECT_EQ(home.mensagens_log().size(), linhas);
        EXPECT_FALSE(agente->esperar(100ms).has_value());
        agente.reset();  // killed: its lock goes with it
    }
}

}  // namespace
}  // namespace halvora
