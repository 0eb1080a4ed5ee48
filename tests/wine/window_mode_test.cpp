// The real Windows executable in window mode under Wine, on a private X display with IceWM:
// the window, the tray icon and its menu, a run started from the tray, a settings dialog, a
// second start that shows the hidden window, and "Sair", with a screenshot of each state
// saved for a person to look at.
#include "../ui/x_session.h"
#include "support/agent_process.h"
#include "wine_agent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <thread>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine names a program's X windows after its executable; the tray icon is docked by Wine's
// explorer.exe.
const std::string CLASSE = "halvora-backup-agent.exe";
const std::string CLASSE_BANDEJA = "explorer.exe";

class JanelaWindows : public ::testing::Test {
protected:
    // The whole screen, tray included, into HALVORA_WIN_CAPTURAS.
    void capturar(const std::string& nome) {
        const fs::path pasta = variavel_exigida("HALVORA_WIN_CAPTURAS");
        fs::create_directories(pasta);
        const fs::path arquivo = pasta / nome;
        fs::remove(arquivo);
        const std::string comando = "import -display " + x.display() + " -window root '" + arquivo.string() + "'";
        EXPECT_EQ(std::system(comando.c_str()), 0) << comando;
        EXPECT_GT(fs::exists(arquivo) ? fs::file_size(arquivo) : 0, 0u) << arquivo;
    }

    bool visivel(const std::string& id) const {
        const auto v = x.janelas(CLASSE);
        return std::find(v.begin(), v.end(), id) != v.end();
    }

    // The window manager's close (Alt+F4). The key can reach IceWM before the window is
    // active, so it is sent again while the window stays.
    bool fechar_pelo_gerenciador(const std::string& id) const {
        for (int tentativa = 0; tentativa < 5 && visivel(id); ++tentativa) {
            x.xdotool("windowactivate --sync " + id + " key alt+F4");
            aguardar([&] { return !visivel(id); }, 3s);
        }
        return !visivel(id);
    }

    bool no_log(const std::string& mensagem) {
        const auto linhas = mensagens_log_de(log.string());
        return std::find(linhas.begin(), linhas.end(), mensagem) != linhas.end();
    }

    PrefixoWine prefixo;
    fs::path log = fs::path(prefixo.dados_unix()) / "backup_agent.log";
    SessaoX x;
};

TEST_F(JanelaWindows, JanelaBandejaBackupAgoraDialogoSegundoInicioESair) {
    prefixo.pastas_reais_do_usuario();
    gravar(prefixo.perfil_unix() + "/Documents/Orçamento.xlsx", "orçamento");
    const std::string rede = "C:\\Compartilhamento Janela", local = "C:\\Backup Janela";
    fs::remove_all(prefixo.unix(rede));
    fs::remove_all(prefixo.unix(local));
    fs::create_directories(prefixo.unix(rede));
    // A slot far from now: only the tray starts a run.
    std::time_t agora = std::time(nullptr) + 6 * 3600;
    const std::tm hora = *std::localtime(&agora);
    const nlohmann::json cfg = {
        {"hora1", std::to_string(hora.tm_hour)}, {"minuto1", std::to_string(hora.tm_min)},
        {"pasta_rede", rede},                     {"usuario_rede", "ana"},
        {"local_ativo", 1},                       {"local_pasta", local},
    };
    fs::remove(log);
    gravar((fs::path(prefixo.dados_unix()) / "config_backup.json").string(), cfg.dump(2));

    auto ambiente = prefixo.usar_net_substituto("C:\\net_janela.jsonl");
    // Each net call takes a while, so the running state can be seen.
    ambiente["HALVORA_NET_ESPERA"] = "3000";
    AgenteWine agente(prefixo, variavel_exigida("HALVORA_WIN_EXE"), {}, ambiente);

    const auto janela = x.esperar_janela(CLASSE, {}, janela_principal, 90s);
    ASSERT_TRUE(janela.has_value()) << "a janela não apareceu";
    EXPECT_EQ(x.geometria(*janela).size(), QSize(500, 600));
    const auto icone = x.esperar_janela(CLASSE_BANDEJA, {}, icone_da_bandeja, 30s);
    ASSERT_TRUE(icone.has_value()) << "o ícone não apareceu na área de notificação";
    capturar("janela-ociosa.png");

    // "Backup Agora" is the middle item of the tray menu.
    const auto menu = x.abrir_menu(CLASSE, *icone, {12, 12}, 3, {*janela});
    ASSERT_TRUE(menu.has_value()) << "o menu da bandeja não abriu";
    capturar("menu-bandeja.png");
    x.clicar_no_menu(*menu, 0.5);
    ASSERT_TRUE(aguardar([&] { return no_log("Iniciando backup..."); }, 20s));
    // The window follows the log file a moment later; the share's calls take 6 s.
    std::this_thread::sleep_for(1500ms);
    capturar("janela-executando.png");
    ASSERT_TRUE(aguardar([&] { return no_log("Rede desconectada."); }, 90s));
    EXPECT_TRUE(no_log("Backup(s) finalizado(s) | Copiados (Total): 2 | Ignorados (Total): 0 | Erros (Total): 0"))
        << ::testing::PrintToString(mensagens_log_de(log.string()));
    std::vector<fs::path> copias;
    for (const auto& e : fs::recursive_directory_iterator(prefixo.unix(local)))
        if (e.is_regular_file()) copias.push_back(e.path().filename());
    EXPECT_EQ(copias, std::vector<fs::path>{"Orçamento.xlsx"});
    std::this_thread::sleep_for(1500ms);  // the status line is set just after the last log line
    capturar("janela-apos-backup.png");

    // "Configurações" is the menu bar's third title; "Configurar Rede" its first item.
    const auto configuracoes = x.abrir_menu(CLASSE, *janela, {160, 10}, 1, {*janela, *icone});
    ASSERT_TRUE(configuracoes.has_value()) << "o menu Configurações não abriu";
    x.clicar_no_menu(*configuracoes, 0.1);
    const auto dialogo = x.esperar_janela(
        CLASSE, {*janela, *icone},
        [](const SessaoX& s, const std::string& id) { return s.nome(id) == "Configurações de Rede"; }, 20s);
    ASSERT_TRUE(dialogo.has_value()) << "o diálogo de rede não abriu";
    capturar("dialogo-rede.png");
    ASSERT_TRUE(fechar_pelo_gerenciador(*dialogo)) << "o diálogo não fechou";

    // Closing the window only hides it; a second start in window mode shows it again and
    // ends with status 0, leaving the one agent running.
    ASSERT_TRUE(fechar_pelo_gerenciador(*janela)) << "a janela não se escondeu";
    AgenteWine segundo(prefixo, variavel_exigida("HALVORA_WIN_EXE"), {}, ambiente);
    const auto status_segundo = segundo.esperar(60s);
    ASSERT_TRUE(status_segundo.has_value()) << "o segundo início não terminou";
    EXPECT_EQ(*status_segundo, 0);
    EXPECT_TRUE(aguardar([&] { return visivel(*janela); }, 10s)) << "a janela não voltou";
    EXPECT_FALSE(agente.esperar(0ms).has_value());

    // "Sair" is the tray menu's last item.
    ASSERT_TRUE(x.escolher_no_menu(CLASSE, *icone, {12, 12}, 3, 5.0 / 6.0, {*janela}));
    const auto status = agente.esperar(30s);
    ASSERT_TRUE(status.has_value()) << "o agente não terminou";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(x.janelas(CLASSE).empty());
}

}  // namespace
}  // namespace halvora::teste
