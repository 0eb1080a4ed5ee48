/*
 * Tests agent start-up. modo_silencioso is checked directly; the other tests launch the real
 * executable in a temporary home with no display. Those tests check the start-up log lines and the
 * autostart entry, the permissions of the data folder and log, and the failure exits when the data
 * folder cannot be made or when window mode has no display. They also check that a failed
 * autostart does not stop the agent, and that a scheduled backup's outcome is saved and reported
 * on the next start.
 */
#include "backup/last_run_line.h"
#include "platform/environment.h"
#include "runtime/agent_state.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/lifecycle.h"
#include "support/agent_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <thread>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::aguardar;
using teste::ler_arquivo;
using teste::ProcessoAgente;
using teste::TempHome;

// --silent counts only as a whole, exact argument, at any position. Case changes, a single dash, a
// trailing space or "=1" do not count.
TEST(ModoSilencioso, SomenteOArgumentoExato) {
    const std::vector<std::pair<std::vector<std::string>, bool>> casos = {
        {{"--silent"}, true},
        {{"x", "--silent"}, true},
        {{"--silent", "y", "z"}, true},
        {{}, false},
        {{"--Silent"}, false},
        {{"-silent"}, false},
        {{"--silent "}, false},
        {{"--silent=1"}, false},
    };
    for (const auto& [args, esperado] : casos) EXPECT_EQ(modo_silencioso(args), esperado) << ::testing::PrintToString(args);
}

// Same environment as in the one-agent tests: HOME and XDG folders under the temporary home, with
// no X11 or Wayland display.
std::map<std::string, std::string> ambiente_de(const TempHome& home) {
    return {{"HOME", home.raiz()},
            {"XDG_CONFIG_HOME", home.caminho(".config")},
            {"XDG_DATA_HOME", home.caminho(".local/share")},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

// The data folder is removed so this is a first run. The first three log lines must then be the
// autostart line naming the executable's canonical path, the no-backup-yet line, and the
// silent-loop line. The same message also goes to stdout after a timestamp closing with "]".
TEST(Inicio, SilenciosoSemTelaRegistraInicioAutomaticoEFicaRodando) {
    TempHome home;
    std::filesystem::remove_all(APPDATA_DIR);
    ProcessoAgente agente({"--silent"}, ambiente_de(home));
    ASSERT_TRUE(aguardar([&] { return home.mensagens_log().size() >= 3; }, 10s)) << agente.erros();
    const auto linhas = home.mensagens_log();
    EXPECT_EQ(linhas[0], "Início automático configurado: " + std::filesystem::canonical(HALVORA_EXE).string());
    EXPECT_EQ(linhas[1], "Nenhum backup executado até agora.");
    EXPECT_EQ(linhas[2], "Agente rodando em modo silencioso...");
    EXPECT_NE(agente.saida().find("] Agente rodando em modo silencioso..."), std::string::npos);
    EXPECT_FALSE(agente.esperar(1500ms).has_value()) << "o agente terminou sozinho";

    // The newlines around the match make it a whole Exec line: the quoted canonical path followed
    // by --silent.
    const std::string entrada = ler_arquivo(home.caminho(".config/autostart/HalvoraBackupAgent.desktop"));
    EXPECT_NE(entrada.find("\nExec=\"" + std::filesystem::canonical(HALVORA_EXE).string() + "\" --silent\n"),
              std::string::npos)
        << entrada;
    agente.sinalizar(SIGTERM);
}

// Other local accounts read nothing of the agent's: neither a new data folder and log nor
// ones an older version left open to all.
TEST(Inicio, PastaDeDadosELogSoDoUsuario) {
    // The test runs twice. In the first pass the folder and log are new. In the second they
    // already exist, opened to mode 0755 and 0644, with one old line, so the wait needs three
    // lines instead of two. In both passes the agent must leave the folder at 0700 and the log at
    // 0600.
    for (const bool existentes : {false, true}) {
        SCOPED_TRACE(existentes ? "existentes e abertos" : "novos");
        TempHome home;
        std::filesystem::remove_all(APPDATA_DIR);
        if (existentes) {
            teste::escrever_arquivo(LOG_FILE, "[00:00:00] antiga\n");
            std::filesystem::permissions(APPDATA_DIR, static_cast<std::filesystem::perms>(0755));
            std::filesystem::permissions(LOG_FILE, static_cast<std::filesystem::perms>(0644));
        }
        ProcessoAgente agente({"--silent"}, ambiente_de(home));
        ASSERT_TRUE(aguardar([&] { return home.mensagens_log().size() >= (existentes ? 3u : 2u); }, 10s))
            << agente.erros();
        agente.sinalizar(SIGTERM);
        EXPECT_TRUE(agente.esperar(10s).has_value());
        // The permission bits cast to unsigned give the plain mode, for example 0700 for owner
        // read, write and execute only.
        const auto modo = [](const std::string& p) { return static_cast<unsigned>(std::filesystem::status(p).permissions()); };
        EXPECT_EQ(modo(APPDATA_DIR), 0700u);
        EXPECT_EQ(modo(LOG_FILE), 0600u);
    }
}

// With HOME set to a regular file, the agent must exit non-zero with an error naming the data
// folder and print nothing to stdout. XDG_CONFIG_HOME still points to a valid folder, yet no
// autostart entry appears, which shows the data-folder check happens before autostart is written.
TEST(Inicio, PastaDeDadosImpossivelTerminaComFalhaSemLog) {
    TempHome home;
    // A file where the home folder should be: the data folder cannot be made under it.
    const std::string casa_falsa = home.caminho("arquivo");
    teste::escrever_arquivo(casa_falsa, "x");
    auto amb = ambiente_de(home);
    amb["HOME"] = casa_falsa;
    ProcessoAgente agente({"--silent"}, amb);
    const auto status = agente.esperar(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(agente.erros().find("pasta de dados"), std::string::npos) << agente.erros();
    EXPECT_EQ(agente.saida(), "");
    EXPECT_FALSE(std::filesystem::exists(home.caminho(".config/autostart/HalvoraBackupAgent.desktop")));
}

// Window mode without a display exits with status 1 and mentions --silent on stderr.
TEST(Inicio, ModoJanelaSemTelaExplicaESaiComUm) {
    TempHome home;
    ProcessoAgente agente({}, ambiente_de(home));
    const auto status = agente.esperar(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(agente.erros().find("--silent"), std::string::npos) << agente.erros();
}

// A regular file where the autostart folder belongs makes autostart fail. The first log line must
// start with the error prefix (rfind at position 0 tests a prefix), and the agent must still reach
// its silent loop and keep running.
TEST(Inicio, InicioAutomaticoQueFalhaNaoImpedeOAgente) {
    TempHome home;
    // A file where the autostart folder must be.
    teste::escrever_arquivo(home.caminho(".config/autostart"), "bloqueio");
    ProcessoAgente agente({"--silent"}, ambiente_de(home));
    ASSERT_TRUE(aguardar([&] { return home.mensagens_log().size() >= 3; }, 10s)) << agente.erros();
    const auto linhas = home.mensagens_log();
    EXPECT_EQ(linhas[0].rfind("Erro início automático: ", 0), 0u) << linhas[0];
    EXPECT_EQ(linhas[2], "Agente rodando em modo silencioso...");
    EXPECT_FALSE(agente.esperar(500ms).has_value());
}

// The run also leaves its outcome in the state file, which the next start reports.
TEST(Inicio, SilenciosoFazOBackupAgendadoNoMinutoEONovoInicioContaComoTerminou) {
    TempHome home;
    teste::escrever_arquivo(home.caminho("Documents/contrato.pdf"), "pdf");
    std::tm agora = plataforma::hora_local(std::time(nullptr));
    // Past second 45, the test sleeps into the next minute so the slot's minute does not end
    // before the agent checks it. For example, at 12:00:50 it sleeps 11 s, to 12:01:01.
    if (agora.tm_sec > 45) {
        std::this_thread::sleep_for(std::chrono::seconds(61 - agora.tm_sec));
        agora = plataforma::hora_local(std::time(nullptr));
    }
    // Slot 1 is set to the current hour and minute, with the local copy on and aimed inside the
    // temporary home. The log is deleted so it holds only this run's lines.
    Config cfg = config_padrao();
    cfg["hora1"] = std::to_string(agora.tm_hour);
    cfg["minuto1"] = std::to_string(agora.tm_min);
    cfg["local_ativo"] = 1;
    cfg["local_pasta"] = home.caminho("BackupLocal");
    salvar_config(cfg);
    std::filesystem::remove(LOG_FILE);

    ProcessoAgente agente({"--silent"}, ambiente_de(home));
    // Only Documents/contrato.pdf exists, so one file is copied. Desktop is missing and the
    // network copy is off, and neither counts as an error.
    const std::string totais = "Backup(s) finalizado(s) | Copiados (Total): 1 | Ignorados (Total): 0 | Erros (Total): 0";
    ASSERT_TRUE(aguardar(
        [&] {
            const auto l = home.mensagens_log();
            return std::find(l.begin(), l.end(), totais) != l.end();
        },
        20s))
        << agente.erros();
    // Slot time as HH:MM, for example hour 9 and minute 5 give "09:05". The run's log line and the
    // saved start time are both checked against it.
    char horario[16];
    std::snprintf(horario, sizeof horario, "%02d:%02d", agora.tm_hour, agora.tm_min);
    // The scheduler starts before the silent-mode line is written, so leave the start-up
    // lines out wherever they fell.
    auto linhas = home.mensagens_log();
    std::erase_if(linhas, [](const std::string& l) {
        return l == "Agente rodando em modo silencioso..." || l.rfind("Início automático configurado: ", 0) == 0 ||
               l == "Nenhum backup executado até agora.";
    });
    EXPECT_EQ(linhas, (std::vector<std::string>{
                          std::string("Horário agendado 1 atingido (") + horario + ").",
                          "Iniciando backup...",
                          "Pasta de origem não encontrada: " + home.caminho("Desktop"),
                          "Backup de Rede desabilitado ou falha na conexão. Ignorando.",
                          "Iniciando cópia para a Pasta Local: " + home.caminho("BackupLocal") + "...",
                          "Local finalizado | Copiados: 1 | Ignorados: 0 | Erros: 0",
                          totais,
                      }));
    agente.sinalizar(SIGTERM);
    ASSERT_TRUE(agente.esperar(10s).has_value());

    // The state file's last run must be a success, and characters 11 to 15 of its start time must
    // be the slot's HH:MM. fim is compared with inicio as a string.
    const auto ultima = carregar_estado_agente().ultima_execucao;
    ASSERT_TRUE(ultima.has_value());
    EXPECT_EQ(ultima->resultado, "sucesso");
    EXPECT_EQ(ultima->inicio.substr(11, 5), horario);
    EXPECT_GE(ultima->fim, ultima->inicio);
    const std::string linha = texto_ultima_execucao(ultima);
    EXPECT_NE(linha.find(", concluído com sucesso."), std::string::npos) << linha;
    // A new start must log exactly the line texto_ultima_execucao builds from the saved run.
    ProcessoAgente de_novo({"--silent"}, ambiente_de(home));
    EXPECT_TRUE(aguardar(
        [&] {
            const auto l = home.mensagens_log();
            return std::find(l.begin(), l.end(), linha) != l.end();
        },
        10s))
        << linha;
    de_novo.sinalizar(SIGTERM);
}

}  // namespace
}  // namespace halvora
