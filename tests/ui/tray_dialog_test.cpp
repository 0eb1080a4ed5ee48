// The real agent on a private X display with a window manager that has a notification area:
// the tray menu answers while a settings dialog is open, and a failed run, only a failed
// one, shows a notification from the tray icon.
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "support/agent_process.h"
#include "support/temp_home.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::ProcessoAgente;
using teste::SessaoX;

const std::string& CLASSE = teste::CLASSE_AGENTE;
using teste::icone_da_bandeja;
using teste::janela_principal;
bool dialogo_de_rede(const SessaoX& x, const std::string& id) { return x.nome(id) == "Configurações de Rede"; }
// The notification balloon: wider than the icon, far smaller than the main window.
bool balao(const SessaoX& x, const std::string& id) {
    const QRect g = x.geometria(id);
    return g.width() > 64 && g.height() > 20 && g.height() < 300 && x.nome(id) != "Configurações de Rede";
}

class BandejaReal : public ::testing::Test {
protected:
    BandejaReal() {
        agente = std::make_unique<ProcessoAgente>(std::vector<std::string>{}, teste::ambiente_do_agente(x, home.raiz()));
    }

    size_t vezes_no_log(const std::string& prefixo) const {
        const auto l = home.mensagens_log();
        return static_cast<size_t>(
            std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefixo, 0) == 0; }));
    }

    teste::TempHome home;
    SessaoX x;
    std::unique_ptr<ProcessoAgente> agente;
};

TEST_F(BandejaReal, MenuDaBandejaFuncionaComDialogoAbertoEAvisoSoParaFalha) {
    const auto janela = x.esperar_janela(CLASSE, {}, janela_principal, 20s);
    ASSERT_TRUE(janela.has_value()) << agente->erros();
    const auto icone = x.esperar_janela(CLASSE, {*janela}, icone_da_bandeja, 20s);
    ASSERT_TRUE(icone.has_value()) << agente->erros();

    // "Configurações" is the menu bar's third title; "Configurar Rede" the first of its four entries.
    std::optional<std::string> dialogo;
    for (int tentativa = 0; tentativa < 3 && !dialogo; ++tentativa) {
        if (!x.escolher_no_menu(CLASSE, *janela, {170, 10}, 1, 1.0 / 8.0, {*janela, *icone})) continue;
        dialogo = x.esperar_janela(CLASSE, {*janela, *icone}, dialogo_de_rede, 5s);
    }
    ASSERT_TRUE(dialogo.has_value()) << "o diálogo de rede não abriu";

    // No destination is set: the run ends without copying anything, which is a failure.
    const std::vector<std::string> conhecidas = {*janela, *icone, *dialogo};
    ASSERT_TRUE(x.escolher_no_menu(CLASSE, *icone, {12, 12}, 3, 0.5, conhecidas))
        << "o menu da bandeja não abriu com o diálogo aberto";
    ASSERT_TRUE(teste::aguardar([&] { return vezes_no_log("Backup(s) finalizado(s)") == 1; }, 20s));
    EXPECT_EQ(vezes_no_log("Iniciando backup..."), 1u);
    const auto aviso = x.esperar_janela(CLASSE, conhecidas, balao, 10s);
    ASSERT_TRUE(aviso.has_value()) << "nenhum aviso para a execução que falhou";
    EXPECT_FALSE(x.nome(*dialogo).empty()) << "o diálogo continua aberto";

    // The balloon goes with a click; then a run that succeeds shows none.
    x.xdotool("mousemove --window " + *aviso + " 20 20 click 1");
    ASSERT_TRUE(teste::aguardar(
        [&] {
            const auto v = x.janelas(CLASSE);
            return std::find(v.begin(), v.end(), *aviso) == v.end();
        },
        10s));
    teste::escrever_arquivo(home.caminho("Documents/a.pdf"), "pdf");
    Config cfg = carregar_config();
    cfg["local_ativo"] = 1;
    salvar_config(cfg);
    ASSERT_TRUE(x.escolher_no_menu(CLASSE, *icone, {12, 12}, 3, 0.5, conhecidas));
    ASSERT_TRUE(teste::aguardar([&] { return vezes_no_log("Backup(s) finalizado(s)") == 2; }, 20s));
    EXPECT_EQ(vezes_no_log("Local finalizado | Copiados: 1"), 1u);
    EXPECT_FALSE(x.esperar_janela(CLASSE, conhecidas, balao, 3s).has_value()) << "aviso para uma execução sem falha";
    agente->sinalizar(SIGTERM);
}

}  // namespace
}  // namespace halvora
