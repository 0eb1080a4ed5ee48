// Quitting the real agent through its menus, on a private X display driven with xdotool.
#include "support/agent_process.h"
#include "support/temp_home.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::ProcessoAgente;
using teste::SessaoX;

const std::string CLASSE = "halvora-backup-agent";

bool janela_principal(const SessaoX& x, const std::string& id) { return x.nome(id) == "Halvora Backup Agent"; }
bool qualquer(const SessaoX&, const std::string&) { return true; }

class Sair : public ::testing::Test {
protected:
    std::unique_ptr<ProcessoAgente> iniciar(const std::vector<std::string>& args) {
        return std::make_unique<ProcessoAgente>(args, x.ambiente_agente(home.raiz()));
    }

    // Clicks at `ponto` of `alvo` until a popup menu opens; then chooses the item that
    // covers `fracao` of the popup's height.
    void escolher_no_menu(const std::string& alvo, QPoint ponto, int botao, double fracao,
                          const std::vector<std::string>& conhecidas) {
        std::optional<std::string> menu;
        for (int tentativa = 0; tentativa < 5 && !menu; ++tentativa) {
            x.xdotool("mousemove --window " + alvo + " " + std::to_string(ponto.x()) + " " +
                      std::to_string(ponto.y()) + " click " + std::to_string(botao));
            menu = x.esperar_janela(CLASSE, conhecidas, qualquer, 3s);
        }
        ASSERT_TRUE(menu.has_value()) << "o menu não abriu";
        const QRect g = x.geometria(*menu);
        x.xdotool("mousemove --window " + *menu + " 30 " + std::to_string(static_cast<int>(g.height() * fracao)) +
                  " click 1");
    }

    // The process ends with status 0 and writes nothing on the way out.
    void espera_saida_limpa(ProcessoAgente& agente, size_t linhas_antes) {
        const auto status = agente.esperar(15s);
        ASSERT_TRUE(status.has_value()) << "o agente não terminou";
        EXPECT_EQ(*status, 0) << agente.erros();
        EXPECT_EQ(home.mensagens_log().size(), linhas_antes);
    }

    teste::TempHome home;
    SessaoX x;
};

TEST_F(Sair, BandejaReabreAJanelaFechadaETerminaComZeroEmAmbosOsModos) {
    for (const bool silencioso : {true, false}) {
        SCOPED_TRACE(silencioso ? "--silent" : "janela");
        auto agente = iniciar(silencioso ? std::vector<std::string>{"--silent"} : std::vector<std::string>{});
        std::vector<std::string> conhecidas;
        if (!silencioso) {
            const auto janela = x.esperar_janela(CLASSE, {}, janela_principal, 20s);
            ASSERT_TRUE(janela.has_value()) << agente->erros();
            conhecidas.push_back(*janela);
        }
        const auto icone = x.esperar_janela(CLASSE, conhecidas, SessaoX::icone_da_bandeja, 20s);
        ASSERT_TRUE(icone.has_value()) << agente->erros();
        conhecidas.push_back(*icone);
        if (!silencioso) {
            // The window manager's close (Alt+F4) only hides the window; "Abrir" shows it again.
            const auto visivel = [&] {
                const auto v = x.janelas(CLASSE);
                return std::find(v.begin(), v.end(), conhecidas[0]) != v.end();
            };
            x.xdotool("windowactivate --sync " + conhecidas[0] + " key alt+F4");
            ASSERT_TRUE(teste::aguardar([&] { return !visivel(); }, 10s));
            EXPECT_FALSE(agente->esperar(500ms).has_value());
            escolher_no_menu(*icone, {12, 12}, 3, 1.0 / 6.0, conhecidas);
            ASSERT_TRUE(teste::aguardar(visivel, 10s));
        }
        ASSERT_TRUE(teste::aguardar([&] { return !home.mensagens_log().empty(); }, 10s));
        const size_t linhas = home.mensagens_log().size();

        // "Sair" is the last of the three items.
        escolher_no_menu(*icone, {12, 12}, 3, 5.0 / 6.0, conhecidas);
        espera_saida_limpa(*agente, linhas);
        EXPECT_TRUE(x.janelas(CLASSE).empty());
    }
}

TEST_F(Sair, PeloMenuArquivoTerminaComZero) {
    auto agente = iniciar({});
    const auto janela = x.esperar_janela(CLASSE, {}, janela_principal, 20s);
    ASSERT_TRUE(janela.has_value()) << agente->erros();
    const auto icone = x.esperar_janela(CLASSE, {*janela}, SessaoX::icone_da_bandeja, 20s);
    ASSERT_TRUE(icone.has_value());
    const size_t linhas = home.mensagens_log().size();

    // "Arquivo" is the menu bar's first title, at the window's top left; "Sair" its one item.
    escolher_no_menu(*janela, {30, 10}, 1, 0.5, {*janela, *icone});
    espera_saida_limpa(*agente, linhas);
}

}  // namespace
}  // namespace halvora
