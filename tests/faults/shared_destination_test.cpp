// A destination root that other accounts can write to, as a network share is: another
// account plants links where the agent will write, ahead of the run. The victim's own files
// stay untouched, no archive or copy holds them, and what the run makes there is not
// readable by that account.
#include "backup/backup_run.h"
#include "fault_support.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// `nobody` on Debian; a uid with no name would do as well.
constexpr uid_t OUTRA_CONTA = 65534;
// Run folders are named by the second the collection starts: every name the run may take.
constexpr int SEGUNDOS_PLANTADOS = 15;

std::string carimbo(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

// Runs `acao` in a child process as the other account; true when it returned true there.
// Only system calls happen in the child, on paths formed before the fork.
bool como_outra_conta(const std::function<bool()>& acao) {
    const pid_t filho = ::fork();
    if (filho < 0) return false;
    if (filho == 0) {
        ::umask(0);
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(OUTRA_CONTA) == 0 && ::setuid(OUTRA_CONTA) == 0 &&
                        ::getuid() == OUTRA_CONTA && acao();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(filho, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DestinoCompartilhado : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "agir como outra conta exige root";
        // Outside the victim's home (private, as a home is), open to every account.
        char modelo[] = "/tmp/halvora-compartilhado-XXXXXX";
        ASSERT_NE(::mkdtemp(modelo), nullptr);
        raiz = modelo;
        ASSERT_EQ(::chmod(raiz.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(home.raiz().c_str(), 0700), 0);
        escrever_arquivo(bashrc, "alias ls='ls --color'\n");
        escrever_arquivo(chave, "-----BEGIN OPENSSH PRIVATE KEY-----\nsegredo\n");
        escrever_arquivo(home.caminho("Importante/contrato.docx"), "contrato");
        escrever_arquivo(home.caminho("Documents/Relatorio.pdf"), "relatório do usuário");
        escrever_arquivo(home.caminho("Documents/chave.pdf"), "chave de fenda: manual");
        antes = impressao_da_arvore(home.raiz());
    }
    void TearDown() override {
        std::error_code ec;
        if (!raiz.empty()) fs::remove_all(raiz, ec);
    }

    std::vector<std::string> executar() {
        salvar_config(config_local(raiz, true));
        fs::remove(LOG_FILE);
        executar_backup();
        return home.mensagens_log();
    }

    // The victim's home as it was, the data folder (log, settings) aside.
    void conferir_casa_intacta() {
        EXPECT_EQ(ler_arquivo(bashrc), "alias ls='ls --color'\n");
        EXPECT_EQ(ler_arquivo(chave), "-----BEGIN OPENSSH PRIVATE KEY-----\nsegredo\n");
        Impressao agora = impressao_da_arvore(home.raiz());
        Impressao era = antes;
        for (Impressao* i : {&agora, &era}) std::erase_if(*i, [](const auto& e) { return e.first.starts_with(".Halvora"); });
        EXPECT_EQ(agora, era);
    }

    TempHome home;
    std::string raiz;
    const std::string bashrc = home.caminho(".bashrc");
    const std::string chave = home.caminho(".ssh/id_rsa");
    Impressao antes;
    const std::string computador = "BACKUP_ESTACAO01";
};

TEST_F(DestinoCompartilhado, LinksPlantadosNasPastasDaExecucaoNuncaSaoSeguidos) {
    // Every run folder the run may take, each with links by the names of the user's files,
    // one by a name the user has not, and a link to a folder.
    std::vector<std::string> pastas;
    const std::time_t agora = std::time(nullptr);
    for (int s = 0; s < SEGUNDOS_PLANTADOS; ++s) pastas.push_back(raiz + "/" + computador + "/" + carimbo(agora + s));
    const std::string backup = raiz + "/" + computador, ssh = home.caminho(".ssh");
    ASSERT_TRUE(como_outra_conta([&] {
        if (::mkdir(backup.c_str(), 0777) != 0) return false;
        for (const std::string& p : pastas) {
            if (::mkdir(p.c_str(), 0777) != 0 || ::symlink(bashrc.c_str(), (p + "/Relatorio.pdf").c_str()) != 0 ||
                ::symlink(chave.c_str(), (p + "/chave.pdf").c_str()) != 0 ||
                ::symlink(chave.c_str(), (p + "/segredo.pdf").c_str()) != 0 ||
                ::symlink(ssh.c_str(), (p + "/chaves").c_str()) != 0)
                return false;
        }
        return true;
    }));

    const auto linhas = executar();
    conferir_casa_intacta();
    EXPECT_EQ(contagem_local(linhas), (Contagem{2, 0, 0}));
    EXPECT_THAT(linhas, Contains(AllOf(StartsWith("Ignorado na compactação (não é um arquivo comum): "),
                                       HasSubstr("/segredo.pdf"))));
    EXPECT_THAT(linhas, Contains(AllOf(StartsWith("Ignorado na compactação (não é um arquivo comum): "),
                                       HasSubstr("/chaves"))));
    const auto zips = arquivos_zip(raiz);
    ASSERT_EQ(zips.size(), 1u) << ::testing::PrintToString(linhas);
    // The archive holds the user's two documents and nothing reached through a link.
    const std::string extraido = home.caminho("extraido");
    extrair_zip(zips[0].string(), extraido);
    Impressao esperado{{zips[0].stem().string(), "pasta"},
                       {zips[0].stem().string() + "/Relatorio.pdf", sha256("relatório do usuário")},
                       {zips[0].stem().string() + "/chave.pdf", sha256("chave de fenda: manual")}};
    EXPECT_EQ(impressao_da_arvore(extraido), esperado);

    // The other account can list the folder it made, but read nothing the run wrote there.
    const std::string zip = zips[0].string();
    EXPECT_EQ(fs::status(zips[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(como_outra_conta([&] { return ::open(zip.c_str(), O_RDONLY) < 0 && errno == EACCES; }));
}

TEST_F(DestinoCompartilhado, LinkNoLugarDaPastaDoComputadorOuDaExecucaoFalhaSemTocarNoAlvo) {
    const std::string importante = home.caminho("Importante");
    struct Caso {
        const char* nome;
        std::string raiz;  // a destination of its own for each case
        std::function<bool(const std::string&)> plantar;
    };
    const std::time_t agora = std::time(nullptr);
    const std::vector<Caso> casos = {
        {"BACKUP_<computer> é um link", raiz + "/a",
         [&](const std::string& r) {
             return ::mkdir(r.c_str(), 0777) == 0 &&
                    ::symlink(importante.c_str(), (r + "/" + computador).c_str()) == 0;
         }},
        {"a pasta da execução é um link", raiz + "/b",
         [&](const std::string& r) {
             if (::mkdir(r.c_str(), 0777) != 0 || ::mkdir((r + "/" + computador).c_str(), 0777) != 0) return false;
             for (int s = 0; s < SEGUNDOS_PLANTADOS; ++s) {
                 const std::string p = r + "/" + computador + "/" + carimbo(agora + s);
                 if (::symlink(importante.c_str(), p.c_str()) != 0) return false;
             }
             return true;
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(como_outra_conta([&] { return c.plantar(c.raiz); }));
        salvar_config(config_local(c.raiz, false));
        fs::remove(LOG_FILE);
        executar_backup();
        const auto linhas = home.mensagens_log();
        EXPECT_THAT(linhas, Contains(AllOf(StartsWith("Erro fatal durante o backup: não foi possível criar a pasta "),
                                           HasSubstr("há um link no lugar de uma pasta"))));
        conferir_casa_intacta();
    }
}

}  // namespace
}  // namespace halvora::teste
