// Whole backup runs over the share (the fake net), the local folder and Google Drive (the
// fake Drive server), read through their log lines and what each destination received.
#include "backup/backup_run.h"
#include "drive_fixture.h"
#include "runtime/agent_state.h"
#include "runtime/app_state.h"
#include "runtime/interface_hooks.h"
#include "support/fake_net_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;

// Each text is compared for exact equality with log lines or status hook output, so it must match
// the agent's wording byte for byte, emoji code points included.
const std::string INICIO = "Iniciando backup...";
const std::string REDE_OFF = "Backup de Rede desabilitado ou falha na conexão. Ignorando.";
const std::string LOCAL_OFF = "Backup Local desabilitado. Ignorando.";
const std::string OK = "Status: \u2705 Ocioso (Backup Conclu\u00EDdo)";
const std::string COM_ERROS = "Status: \u26A0\uFE0F Ocioso (Backup com erros - veja o log)";
const std::string FALHOU = "Status: \u274C Ocioso (Backup falhou - veja o log)";
const std::string SEM_RESULTADO =
    "Google Drive ativo, mas nenhum backup primário (Rede/Local/ZIP) foi realizado para enviar.";

// For example, totais(3, 0, 1) ends in "Copiados (Total): 3 | Ignorados (Total): 0 | Erros
// (Total): 1".
std::string totais(int c, int i, int e) {
    return "Backup(s) finalizado(s) | Copiados (Total): " + std::to_string(c) + " | Ignorados (Total): " +
           std::to_string(i) + " | Erros (Total): " + std::to_string(e);
}

// The only entry of a folder (a run folder or an archive under BACKUP_<computer>).
fs::path unico(const fs::path& pasta) {
    std::vector<fs::path> itens;
    for (const auto& e : fs::directory_iterator(pasta)) itens.push_back(e.path());
    // EXPECT rather than ASSERT, because the helper returns a value; with no entries an empty path
    // comes back, so the caller's next check fails instead of crashing.
    EXPECT_EQ(itens.size(), 1u) << pasta;
    return itens.empty() ? fs::path() : itens.front();
}

// cfg, arquivo, home, servidor and log() come from DriveTest. Each test starts with two source
// files, a share with stored credentials and a local folder.
class ExecucaoCompleta : public DriveTest {
protected:
    // These two files are what every destination counts, for example "Copiados: 2".
    ExecucaoCompleta() {
        arquivo("Documents/Projetos/proposta.docx", "proposta");
        arquivo("Desktop/planilha.xlsx", "planilha");
        cfg["pasta_rede"] = rede;
        cfg["usuario_rede"] = "ana";
        cfg["senha_rede"] = "s3nha";
        cfg["local_pasta"] = local;
    }

    // Runs once, keeping the closing status text and the notification (empty when none).
    void executar() {
        // Saving the settings and clearing the log before each run means log() sees only this
        // run's lines.
        salvar_config(cfg);
        limpar_log();
        // Every status update overwrites status_final, so only the closing text survives.
        instalar_gancho_status([this](const std::string& t) { status_final = t; });
        instalar_gancho_aviso([this](const std::string& t) { aviso = t; });
        executar_backup();
        // The hooks are removed after the run so their lambdas, which capture this, are never
        // called once the fixture is gone.
        instalar_gancho_status(nullptr);
        instalar_gancho_aviso(nullptr);
    }
    // The outcome as the user sees it: status line and notification, and the state file's code.
    void espera_desfecho(const std::string& status, const std::string& codigo, const std::string& no_aviso) {
        EXPECT_EQ(status_final, status);
        if (no_aviso.empty()) EXPECT_EQ(aviso, "");
        else EXPECT_NE(aviso.find(no_aviso), std::string::npos) << aviso;
        // The outcome code comes from the state file's last run record; ASSERT stops the check if
        // no run was recorded.
        const auto ultima = carregar_estado_agente().ultima_execucao;
        ASSERT_TRUE(ultima.has_value());
        EXPECT_EQ(ultima->resultado, codigo);
    }

    std::string status_final, aviso;

    std::string rede = home.caminho("Compartilhamento");
    std::string local = home.caminho("Destino Local");
    NetFalso net{home};
};

TEST_F(ExecucaoCompleta, RedeQueNaoConectaSegueParaLocalEAvisaODrive) {
    // Scripted exit codes for the fake net's calls in order. The run must make exactly these three
    // calls and log a failed connection.
    net.responder({"0", "2", "2"});
    executar();
    EXPECT_EQ(log(), (std::vector<std::string>{INICIO, "Falha ao conectar à rede.", REDE_OFF, LOCAL_OFF,
                                               SEM_RESULTADO, totais(0, 0, 0)}));
    EXPECT_EQ(net.argumentos().size(), 3u);  // no drop at the end: this run connected nothing
    EXPECT_TRUE(servidor.itens().empty());
    // Drive being active with nothing to upload counts as an error, and the notification names
    // both failures.
    espera_desfecho(COM_ERROS, "com_erros", "terminou com erros: Pasta de Rede (conexão), Google Drive (nada para enviar)");
}

// The share's root under Documents and the local root under Desktop: neither collection
// walks into either backup folder, so no backup is ever copied into another, run after run.
TEST_F(ExecucaoCompleta, BackupsDeUmDestinoNuncaEntramNoOutro) {
    // Both the settings and the members are set, so later paths point at the nested folders. The
    // counts must stay at 2 in all three rounds; they would grow if one backup folder were
    // collected into the other.
    cfg["pasta_rede"] = rede = home.caminho("Documents/Rede");
    cfg["local_pasta"] = local = home.caminho("Desktop/Local");
    cfg["local_ativo"] = 1;
    cfg["gdrive_ativo"] = 0;
    const std::vector<std::string> esperadas = {"Rede finalizada | Copiados: 2 | Ignorados: 0 | Erros: 0",
                                                "Local finalizado | Copiados: 2 | Ignorados: 0 | Erros: 0"};
    for (int rodada = 0; rodada < 3; ++rodada) {
        executar();
        const auto linhas = log();
        for (const std::string& esperada : esperadas)
            EXPECT_NE(std::find(linhas.begin(), linhas.end(), esperada), linhas.end())
                << "rodada " << rodada << ": " << ::testing::PrintToString(linhas);
    }
}

// With an empty share path, no net call may be made. The one upload must carry the local archive's
// name and bytes, and no Drive folder may be created.
TEST_F(ExecucaoCompleta, SoLocalCompactadoEnviaOArquivoZip) {
    cfg["pasta_rede"] = "";
    cfg["local_ativo"] = 1;
    cfg["compactar_ativo"] = 1;
    executar();
    const fs::path zip = unico(fs::path(local) / "BACKUP_ESTACAO01");
    ASSERT_EQ(zip.extension(), ".zip");
    ASSERT_EQ(arquivos_enviados().size(), 1u);
    EXPECT_EQ(arquivos_enviados()[0].metadados["name"], zip.filename().string());
    EXPECT_TRUE(arquivos_enviados()[0].conteudo == ler_arquivo(zip.string()));
    EXPECT_TRUE(pastas_criadas().empty());
    EXPECT_TRUE(net.argumentos().empty());
    EXPECT_EQ(log().back(), totais(2, 0, 0));
    espera_desfecho(OK, "sucesso", "");
}

// Every file of the archive reaches Drive but the upload itself fails: the run is not a success.
TEST_F(ExecucaoCompleta, EnvioAoDriveQueFalhaTerminaComErros) {
    cfg["pasta_rede"] = "";
    cfg["local_ativo"] = 1;
    cfg["compactar_ativo"] = 1;
    const auto agora = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    for (int s = 0; s < 15; ++s) {
        char nome[40];
        const std::time_t t = agora + s;
        // The archive name comes from the run's start time. A failure is therefore set for every
        // name from now to 14 seconds later, for example 10:00:00 through 10:00:14, so that a run
        // starting within that window hits one.
        std::strftime(nome, sizeof nome, "%Y%m%d_%H%M%S.zip", std::localtime(&t));
        servidor.falhar(nome, Falha::http500);
    }
    executar();
    EXPECT_TRUE(arquivos_enviados().empty());
    espera_desfecho(COM_ERROS, "com_erros", "Google Drive (envio)");
}

TEST_F(ExecucaoCompleta, RedeELocalCompactadosEnviamOZipDaRede) {
    // The share's copy of planilha.xlsx fails (a folder stands in its place), so the two
    // archives differ and the upload shows which one it was.
    const auto agora = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // The same time window: a folder named planilha.xlsx is placed in each run folder the share
    // could get, so copying that file there fails. The result is 1 copied and 1 error.
    for (int s = 0; s < 15; ++s) {
        char nome[32];
        const std::time_t t = agora + s;
        std::strftime(nome, sizeof nome, "%Y%m%d_%H%M%S", std::localtime(&t));
        fs::create_directories(fs::path(rede) / "BACKUP_ESTACAO01" / nome / "planilha.xlsx");
    }
    cfg["local_ativo"] = 1;
    cfg["compactar_ativo"] = 1;
    // The drop, the connect and the final drop all succeed.
    net.responder({"0", "0", "0"});
    executar();

    const auto linhas = log();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Rede finalizada | Copiados: 1 | Ignorados: 0 | Erros: 1"),
              linhas.end());
    ASSERT_GE(linhas.size(), 2u);
    // The totals are 1 share copy plus 2 local copies, and the share's error. They are second to
    // last because the disconnect line follows them.
    EXPECT_EQ(linhas[linhas.size() - 2], totais(3, 0, 1));
    EXPECT_EQ(linhas.back(), "Rede desconectada.");
    espera_desfecho(COM_ERROS, "com_erros", "Pasta de Rede (1 erro(s) de cópia)");
    fs::path zip_rede;
    for (const auto& e : fs::directory_iterator(fs::path(rede) / "BACKUP_ESTACAO01"))
        if (e.path().extension() == ".zip") zip_rede = e.path();
    ASSERT_FALSE(zip_rede.empty());
    const fs::path zip_local = unico(fs::path(local) / "BACKUP_ESTACAO01");
    // The archives must differ so that matching the upload against the share's archive proves
    // which one was sent.
    ASSERT_NE(ler_arquivo(zip_rede.string()), ler_arquivo(zip_local.string()));

    ASSERT_EQ(arquivos_enviados().size(), 1u);
    EXPECT_TRUE(arquivos_enviados()[0].conteudo == ler_arquivo(zip_rede.string()));
    // Connected with the stored credentials, and dropped again at the end.
    EXPECT_EQ(net.argumentos(),
              (std::vector<std::vector<std::string>>{{"use", rede, "/delete", "/y"},
                                                     {"use", rede, "/user:ana", "s3nha", "/persistent:no"},
                                                     {"use", rede, "/delete", "/y"}}));
    EXPECT_FALSE(conexao_rede_ativa);
}

TEST_F(ExecucaoCompleta, RedeELocalSemCompactarEnviaAPastaDaRede) {
    cfg["local_ativo"] = 1;
    executar();
    // Without compression, Drive gets one folder named after the share's run folder, with the two
    // files inside it.
    const fs::path pasta_rede = unico(fs::path(rede) / "BACKUP_ESTACAO01");
    ASSERT_EQ(pastas_criadas().size(), 1u);
    EXPECT_EQ(pastas_criadas()[0].metadados["name"], pasta_rede.filename().string());
    std::vector<std::string> nomes;
    for (const ItemDrive& i : arquivos_enviados()) nomes.push_back(i.metadados["name"]);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"planilha.xlsx", "proposta.docx"}));
    const auto linhas = log();
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[linhas.size() - 2], totais(4, 0, 0));  // both destinations count
    EXPECT_EQ(linhas.back(), "Rede desconectada.");
    EXPECT_TRUE(fs::exists(unico(fs::path(local) / "BACKUP_ESTACAO01") / "Projetos" / "proposta.docx"));
    espera_desfecho(OK, "sucesso", "");
}

TEST_F(ExecucaoCompleta, PastaDeExecucaoImpossivelNaRedeEFatalEDesconecta) {
    // A file sitting where BACKUP_ESTACAO01 must be created makes the share's run folder
    // impossible. The run aborts before the local copy (so local is never created) and before
    // Drive.
    arquivo("Compartilhamento/BACKUP_ESTACAO01", "um arquivo no lugar da pasta");
    cfg["local_ativo"] = 1;
    executar();

    const auto linhas = log();
    ASSERT_EQ(linhas.size(), 5u) << ::testing::PrintToString(linhas);
    EXPECT_EQ(linhas[0], INICIO);
    EXPECT_EQ(linhas[1], "Conexão autenticada OK.");
    EXPECT_EQ(linhas[2], "Iniciando cópia para a Pasta de Rede...");
    EXPECT_EQ(linhas[3].rfind("Erro fatal durante o backup: ", 0), 0u) << linhas[3];
    EXPECT_EQ(linhas[4], "Rede desconectada.");
    EXPECT_FALSE(fs::exists(local));
    EXPECT_TRUE(servidor.itens().empty());
    EXPECT_EQ(net.argumentos().back(), (std::vector<std::string>{"use", rede, "/delete", "/y"}));
    EXPECT_FALSE(conexao_rede_ativa);
    // The backup lock must be free after a fatal error; unlocking afterwards restores it for the
    // next test.
    EXPECT_TRUE(backup_lock.try_lock());
    backup_lock.unlock();
    espera_desfecho(FALHOU, "falha", "falhou: não foi possível criar a pasta");
}

}  // namespace
}  // namespace halvora::teste
