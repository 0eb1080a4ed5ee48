// Google Drive failing in the middle of a backup run: errors, a dropped connection, a server
// that never answers and one that never lets a connection open. Each time the run logs the
// failure's own line, goes on to its totals, releases the guard and ends idle, well within
// the (shortened) network limits.
#include "backup/backup_run.h"
#include "destinations/http_limits.h"
#include "drive_fixture.h"
#include "fault_support.h"
#include "stalled_server.h"

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;

const std::string CONCLUIDO = "Envio para Google Drive concluído.";
const std::string SEM_SUBPASTA = "Não foi possível criar subpasta de backup no Drive.";
const std::string COTA = "HTTP 403 storageQuotaExceeded: The user's Drive storage quota has been exceeded.";
// The low-speed abort text, with the one-second figures of the limits the fixture sets.
const std::string LENTO = "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds";

std::string erro_envio(const std::string& caminho, const std::string& e) {
    return "Erro ao enviar arquivo '" + caminho + "' para o Drive: " + e;
}

// The run folder names a run started from now on may get.
std::vector<std::string> carimbos_proximos() {
    std::vector<std::string> out;
    for (int s = -1; s <= 10; ++s) {
        const std::time_t t = std::time(nullptr) + s;
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
        out.push_back(buf);
    }
    return out;
}

// What the run produced for the upload: the archive, or the run folder.
struct Resultado {
    // Each field is empty when the destination holds no archive or no run folder.
    std::string zip, pasta;
};

struct Caso {
    std::string descricao;
    bool compactar;
    // Runs after the settings are saved and before the log is cleared. What it changes (key file,
    // environment) stays in place for the cases after it.
    std::function<void()> preparar;
    // The Drive lines, from the upload's first line up to the totals line.
    std::function<std::vector<Matcher<std::string>>(const Resultado&)> linhas_drive;
};

class DriveNaExecucao : public DriveTest {
protected:
    DriveNaExecucao() {
        // Short HTTP limits keep a hung request down to seconds.
        definir_limites_http({1000ms, 1s});
        arquivo("Documents/a.pdf", "a");
        // Two selected sources, hence "Copiados (Total): 2" in every case.
        arquivo("Documents/sub/b.docx", "b");
    }

    void executar(const Caso& caso) {
        SCOPED_TRACE(caso.descricao);
        const std::string destino = home.caminho("destino");
        // Starting from an empty destination makes the archive or run folder found later the one
        // this case produced.
        fs::remove_all(destino);
        Config c = cfg;
        c["local_ativo"] = 1;
        c["local_pasta"] = destino;
        c["compactar_ativo"] = caso.compactar ? 1 : 0;
        salvar_config(c);
        caso.preparar();
        // Cleared after preparar, so the log holds only this run.
        limpar_log();

        StatusPostados status;
        const auto inicio = std::chrono::steady_clock::now();
        executar_backup();
        const auto duracao = std::chrono::steady_clock::now() - inicio;
        // Far below the default limits, which a hang would reach.
        EXPECT_LT(duracao, 30s);
        EXPECT_EQ(status.textos().back(), STATUS_COM_ERROS) << "a failed upload is not a success";
        EXPECT_TRUE(guarda_livre());

        const std::vector<std::string> linhas = log();
        // The Drive's lines follow the collection's, or the compaction's.
        const auto antes_do_envio = std::find_if(linhas.rbegin(), linhas.rend(), [](const std::string& l) {
            return l.starts_with("Local finalizado") || l.starts_with("Pasta original excluída");
        });
        ASSERT_NE(antes_do_envio, linhas.rend()) << ::testing::PrintToString(linhas);
        // base() of a reverse iterator points one past the line it found, which is the first Drive
        // line.
        const auto envio = antes_do_envio.base();
        ASSERT_TRUE(linhas.back().starts_with(LINHA_TOTAIS)) << ::testing::PrintToString(linhas);
        // The totals count only the local copies; Drive failures do not change them.
        EXPECT_EQ(linhas.back(), LINHA_TOTAIS + "Copiados (Total): 2 | Ignorados (Total): 0 | Erros (Total): 0");
        const Resultado r{
            arquivos_zip(destino).empty() ? "" : arquivos_zip(destino).back().string(),
            pastas_de_execucao(destino).empty() ? "" : pastas_de_execucao(destino).back().string()};
        // Everything from the first Drive line up to the totals line, excluding the totals, must
        // match the case's list exactly, in order.
        EXPECT_THAT(std::vector<std::string>(envio, linhas.end() - 1), ElementsAreArray(caso.linhas_drive(r)));
        std::cout << "[ faults ] Drive " << caso.descricao << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count() << " ms\n";
    }

    void falhar_nomes(const std::vector<std::string>& nomes, Falha falha) {
        for (const std::string& n : nomes) servidor.falhar(n, falha);
    }

    // Archive names follow the stamp of the run folder, with ".zip" added.
    std::vector<std::string> zips_proximos() {
        std::vector<std::string> out;
        for (const std::string& c : carimbos_proximos()) out.push_back(c + ".zip");
        return out;
    }
};

Matcher<std::string> inicio_zip(const Resultado& r) {
    // The start line names only the file, while the error lines carry the full path.
    return "Enviando arquivo ZIP para o Google Drive: " + fs::path(r.zip).filename().string();
}

TEST_F(DriveNaExecucao, RespostasDeErroEConexaoDerrubada) {
    // The cases run in order on the same fixture and fake server, so armed faults stay in place
    // for later cases.
    const std::vector<Caso> casos = {
        {"403 no arquivo", true, [&] { falhar_nomes(zips_proximos(), Falha::http403); },
         [](const Resultado& r) -> std::vector<Matcher<std::string>> {
             return {inicio_zip(r), erro_envio(r.zip, COTA)};
         }},
        {"500 no arquivo", true, [&] { falhar_nomes(zips_proximos(), Falha::http500); },
         [](const Resultado& r) -> std::vector<Matcher<std::string>> {
             return {inicio_zip(r), erro_envio(r.zip, "HTTP 500 (resposta sem detalhes do erro)")};
         }},
        {"conexão fechada no meio da resposta", true, [&] { falhar_nomes(zips_proximos(), Falha::conexao_fechada); },
         [](const Resultado& r) -> std::vector<Matcher<std::string>> {
             return {inicio_zip(r), erro_envio(r.zip, "transfer closed with 100 bytes remaining to read")};
         }},
        {"500 num arquivo da pasta", false, [&] { servidor.falhar("b.docx", Falha::http500); },
         [](const Resultado& r) -> std::vector<Matcher<std::string>> {
             // In folder mode a failed file does not stop the others: a.pdf still goes up and the
             // send still ends with CONCLUIDO.
             return {"Enviando arquivos de pasta para o Google Drive...",
                     erro_envio(r.pasta + "/sub/b.docx", "HTTP 500 (resposta sem detalhes do erro)"), CONCLUIDO};
         }},
        {"403 na subpasta", false, [&] { falhar_nomes(carimbos_proximos(), Falha::http403); },
         [](const Resultado&) -> std::vector<Matcher<std::string>> {
             // The Drive subfolder is named by the run's stamp. When creating it fails, no file is
             // sent at all.
             return {"Enviando arquivos de pasta para o Google Drive...", "Erro ao criar pasta no Drive: " + COTA,
                     SEM_SUBPASTA};
         }},
    };
    for (const Caso& caso : casos) executar(caso);
    // The file beside the failed one still went up.
    ASSERT_FALSE(arquivos_enviados().empty());
    EXPECT_EQ(arquivos_enviados().back().metadados["name"], "a.pdf");
}

TEST_F(DriveNaExecucao, ServidorQueNaoRespondeNemConecta) {
    const ServidorParado mudo(ServidorParado::Modo::sem_resposta);
    const ServidorParado fechado(ServidorParado::Modo::sem_conexao);
    // Kept so a later case can put back the key file the first case replaces.
    const std::string chave_boa = ler_arquivo(caminho_chave);
    const std::vector<Caso> casos = {
        {"token sem resposta", true,
         [&] {
             // Points the key's token address at the silent server, so getting the service fails
             // before any upload line is written.
             escrever_arquivo(caminho_chave,
                              arquivo_chave_google(chave, EMAIL_CONTA, ID_CHAVE, mudo.raiz() + "/token"));
         },
         [](const Resultado&) -> std::vector<Matcher<std::string>> {
             return {"Erro ao criar serviço Google Drive: falha ao obter o token de acesso: " + LENTO};
         }},
        {"envio sem resposta", true,
         [&] {
             escrever_arquivo(caminho_chave, chave_boa);
             // The environment variable stays set for the next case, which only changes it again.
             setenv("HALVORA_GDRIVE_API_ROOT", mudo.raiz().c_str(), 1);
         },
         [](const Resultado& r) -> std::vector<Matcher<std::string>> {
             return {inicio_zip(r), erro_envio(r.zip, LENTO)};
         }},
        {"conexão que não abre", false,
         [&] { setenv("HALVORA_GDRIVE_API_ROOT", fechado.raiz().c_str(), 1); },
         [&](const Resultado&) -> std::vector<Matcher<std::string>> {
             return {"Enviando arquivos de pasta para o Google Drive...",
                     AllOf(StartsWith("Erro ao criar pasta no Drive: Failed to connect to 127.0.0.1 port " +
                                      fechado.raiz().substr(fechado.raiz().rfind(':') + 1)),
                           HasSubstr("Timeout was reached")),
                     SEM_SUBPASTA};
         }},
    };
    for (const Caso& caso : casos) executar(caso);
}

// A server that trickles two bytes a second passes the low-speed limit: only the request's
// deadline ends it. One whose reply never ends is cut at the reply cap.
TEST_F(DriveNaExecucao, ServidorQueGotejaOuNaoParaDeResponder) {
    definir_limites_http({1000ms, 10s, 2000ms, 1 << 20});
    const ServidorParado gotejando(ServidorParado::Modo::gotejando);
    const ServidorParado sem_fim(ServidorParado::Modo::sem_fim);
    const std::string chave_boa = ler_arquivo(caminho_chave);
    // Builds a preparar that rewrites the key file with its token address on the given server.
    const auto token_em = [&](const ServidorParado& s) {
        return [&] { escrever_arquivo(caminho_chave, arquivo_chave_google(chave, EMAIL_CONTA, ID_CHAVE, s.raiz() + "/token")); };
    };
    const std::string token = "Erro ao criar serviço Google Drive: falha ao obter o token de acesso: ";
    const std::string grande = "a resposta do servidor passou de 4194304 bytes";
    const std::vector<Caso> casos = {
        {"token gotejando", true, token_em(gotejando),
         [&](const Resultado&) -> std::vector<Matcher<std::string>> {
             // Only the start is fixed, because the elapsed time in libcurl's message varies
             // between runs.
             return {StartsWith(token + "Operation timed out after")};
         }},
        {"token sem fim", true, token_em(sem_fim),
         [&](const Resultado&) -> std::vector<Matcher<std::string>> { return {token + grande}; }},
        {"envio gotejando", true,
         [&] {
             escrever_arquivo(caminho_chave, chave_boa);
             // The good key is needed again here because an earlier case rewrote the key file.
             setenv("HALVORA_GDRIVE_API_ROOT", gotejando.raiz().c_str(), 1);
         },
         [](const Resultado& r) -> std::vector<Matcher<std::string>> {
             return {inicio_zip(r), StartsWith(erro_envio(r.zip, "Operation timed out after"))};
         }},
        {"pasta sem fim", false, [&] { setenv("HALVORA_GDRIVE_API_ROOT", sem_fim.raiz().c_str(), 1); },
         [&](const Resultado&) -> std::vector<Matcher<std::string>> {
             return {"Enviando arquivos de pasta para o Google Drive...", "Erro ao criar pasta no Drive: " + grande,
                     SEM_SUBPASTA};
         }},
    };
    for (const Caso& caso : casos) executar(caso);
}

// The archive was written whole but its run folder cannot be fully removed (a mount point
// inside it stands for anything that blocks a removal): the folder is then partly gone, so
// the complete archive goes to the Drive, never that folder.
TEST_F(DriveNaExecucao, ArquivoCompletoVaiQuandoAPastaDaExecucaoNaoSaiToda) {
    const std::string destino = home.caminho("destino");
    Config c = cfg;
    c["local_ativo"] = 1;
    c["local_pasta"] = destino;
    c["compactar_ativo"] = 1;
    salvar_config(c);
    limpar_log();
    std::vector<std::string> ocupadas;
    for (const std::string& carimbo : carimbos_proximos())
        ocupadas.push_back(destino + "/BACKUP_ESTACAO01/" + carimbo + "/ocupada");
    for (const std::string& p : ocupadas) fs::create_directories(p);

    // The fake Drive serves from a thread of this process, and a thread keeps a process from
    // a mount namespace of its own: the run goes in a child, alone in its process.
    constexpr int SEM_MONTAGEM = 77;
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        bool ok = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        // Tried only while every earlier step worked; one failure makes the child exit with
        // SEM_MONTAGEM.
        for (const std::string& p : ocupadas) ok = ok && ::mount("tmpfs", p.c_str(), "tmpfs", 0, "size=64k") == 0;
        // _exit leaves at once, without the test binary's exit handlers or static destructors.
        if (!ok) ::_exit(SEM_MONTAGEM);
        // The child has no copy of the server thread, so its requests reach the fake Drive running
        // in the parent, where arquivos_enviados() sees them.
        executar_backup();
        ::_exit(0);
    }
    int status = 0;
    // Waits again when a signal interrupts waitpid.
    while (::waitpid(filho, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == SEM_MONTAGEM) GTEST_SKIP() << "esta máquina não deixa montar um tmpfs privado";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::vector<std::string> linhas = log();
    EXPECT_THAT(linhas, Contains(StartsWith("Compactação concluída: ")));
    // Both lines appear: the archive completed, and removing the run folder failed.
    EXPECT_THAT(linhas, Contains(StartsWith("ERRO durante a compactação: ")));
    ASSERT_EQ(arquivos_zip(destino).size(), 1u);
    const std::string zip = arquivos_zip(destino).front().string();
    EXPECT_THAT(linhas, Contains("Enviando arquivo ZIP para o Google Drive: " + fs::path(zip).filename().string()));
    EXPECT_THAT(linhas, Contains(CONCLUIDO));
    // Exactly one upload: the archive, byte for byte, and nothing from the partly removed folder.
    ASSERT_EQ(arquivos_enviados().size(), 1u);
    EXPECT_EQ(arquivos_enviados().front().metadados["name"], fs::path(zip).filename().string());
    EXPECT_EQ(arquivos_enviados().front().conteudo, ler_arquivo(zip));
}

}  // namespace
}  // namespace halvora::teste
