// Retention through whole backup runs into a local folder (and the share) that already holds
// older backups and things a person put there.
#include "backup/backup_run.h"
#include "backup/retention.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "support/fake_net_control.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;

// Older backups: three run folders and two archives, oldest first.
const std::vector<std::string> ANTIGOS = {"20240101_080000", "20240102_080000", "20240103_080000",
                                          "20240104_080000.zip", "20240105_080000.zip"};
// What no retention may touch: a person's file and folder, names that only look like backups,
// and links named like backups.
const std::set<std::string> ALHEIOS = {"notas.txt",       "fotos",           "20241301_080000",
                                       "20240106_0800",   "20230103_080000", "20230104_080000.zip.tmp",
                                       "20230101_080000", "20230102_080000.zip", "20230105_080000.zip"};

// A temporary home whose settings turn the local destination on.
struct Retencao {
    // Every run has one file to copy from Documents, and the local destination is switched on in
    // cfg; nothing is saved until executar.
    Retencao() {
        escrever_arquivo(home.caminho("Documents/relatorio.docx"), "relatório");
        cfg["local_ativo"] = 1;
        cfg["local_pasta"] = local;
    }

    // Old backups, a person's things, and links named like backups that lead outside.
    void preparar(const std::string& raiz) {
        // Backups live in a BACKUP_ESTACAO01 folder under the destination root, the same folder
        // the run writes into.
        const fs::path b = fs::path(raiz) / "BACKUP_ESTACAO01";
        escrever_arquivo((b / "20240101_080000/Projetos/a.docx").string(), "a");
        escrever_arquivo((b / "20240102_080000/b.docx").string(), "b");
        escrever_arquivo((b / "20240103_080000/c.docx").string(), "c");
        escrever_arquivo((b / "20240104_080000.zip").string(), "zip 4");
        escrever_arquivo((b / "20240105_080000.zip").string(), "zip 5");
        // Inside an old run folder, a link to a folder outside: removed as a link only.
        fs::create_directory_symlink(fora, b / "20240101_080000/atalho");
        // A read-only folder in an old backup.
        escrever_arquivo((b / "20240102_080000/travada/x.docx").string(), "x");
        // Only read and enter stay set on this folder; the cases keeping 1 or 3 still expect the
        // old backup that holds it to be removed.
        fs::permissions(b / "20240102_080000/travada", fs::perms::owner_read | fs::perms::owner_exec);

        escrever_arquivo((b / "notas.txt").string(), "minhas notas");
        escrever_arquivo((b / "fotos/f.jpg").string(), "foto");
        escrever_arquivo((b / "20241301_080000/mes13.docx").string(), "mês 13");
        escrever_arquivo((b / "20240106_0800/curto.docx").string(), "curto");
        // A plain file carrying a run-folder name: only real folders count as run backups.
        escrever_arquivo((b / "20230103_080000").string(), "um arquivo, não uma pasta");
        // A name ending in .zip.tmp rather than .zip is not an archive.
        escrever_arquivo((b / "20230104_080000.zip.tmp").string(), "temporário");
        // These links and the folder with an archive's name all sort before the real backups, so
        // if retention counted them they would be the first to go.
        fs::create_directory_symlink(fora, b / "20230101_080000");
        fs::create_symlink(fs::path(fora) / "dados.zip", b / "20230102_080000.zip");
        fs::create_directory(b / "20230105_080000.zip");  // a folder with an archive's name
    }

    // Lists only the direct entries of the backup folder, by name; links are listed as entries of
    // their own, not followed.
    std::set<std::string> nomes(const std::string& raiz) const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(fs::path(raiz) / "BACKUP_ESTACAO01"))
            n.insert(e.path().filename().string());
        return n;
    }

    std::vector<std::string> removidos() const {
        std::vector<std::string> r;
        for (const std::string& l : home.mensagens_log())
            if (l.rfind("Backup antigo removido: ", 0) == 0) r.push_back(l.substr(24));
        // Sorted so it can be compared with paths built in ANTIGOS order, which is already sorted
        // by name.
        std::sort(r.begin(), r.end());
        return r;
    }

    void executar() {
        // Settings are written only here, so changes made to cfg after construction, such as
        // manter_backups, take effect for the run.
        salvar_config(cfg);
        executar_backup();
    }

    teste::TempHome home;
    Config cfg = config_padrao();
    std::string local = home.caminho("Destino");
    std::string fora = home.caminho("fora");
};

// Worked cases: five old backups plus the new one make six; keeping 1 removes all five, keeping 3
// removes the three oldest, keeping 6 or 100 removes none, and 0 removes none either.
TEST(Retencao, KeepsTheNewestNAndNeverTouchesLinksOrOtherEntries) {
    struct Caso {
        long long manter;
        std::size_t removidos;  // the oldest ones of ANTIGOS
    };
    for (const Caso caso : {Caso{0, 0}, Caso{1, 5}, Caso{3, 3}, Caso{6, 0}, Caso{100, 0}}) {
        SCOPED_TRACE(caso.manter);
        Retencao t;
        // The targets of the links: no retention may alter them.
        escrever_arquivo(t.fora + "/dados.zip", "de outro lugar");
        escrever_arquivo(t.fora + "/importante.docx", "fora do backup");
        t.preparar(t.local);
        t.cfg["manter_backups"] = caso.manter;
        const std::set<std::string> antes = t.nomes(t.local);
        t.executar();

        std::set<std::string> esperado = antes;
        std::vector<std::string> esperados_no_log;
        for (std::size_t i = 0; i < caso.removidos; ++i) {
            esperado.erase(ANTIGOS[i]);
            esperados_no_log.push_back(t.local + "/BACKUP_ESTACAO01/" + ANTIGOS[i]);
        }
        std::set<std::string> depois = t.nomes(t.local);
        // The backup just made is the one new entry.
        std::vector<std::string> novos;
        // Both sets are sorted, so the difference is exactly the entries that appeared during the
        // run; there must be one, the new backup.
        std::set_difference(depois.begin(), depois.end(), antes.begin(), antes.end(), std::back_inserter(novos));
        ASSERT_EQ(novos.size(), 1u);
        EXPECT_TRUE(fs::exists(fs::path(t.local) / "BACKUP_ESTACAO01" / novos[0] / "relatorio.docx"));
        depois.erase(novos[0]);
        EXPECT_EQ(depois, esperado);
        EXPECT_EQ(t.removidos(), esperados_no_log);
        // Every foreign entry survives, including those that sort before all real backups.
        for (const std::string& alheio : ALHEIOS) EXPECT_TRUE(depois.count(alheio)) << alheio;
        // What the links led to is still there.
        EXPECT_EQ(ler_arquivo(t.fora + "/importante.docx"), "fora do backup");
        EXPECT_EQ(ler_arquivo(t.fora + "/dados.zip"), "de outro lugar");
        EXPECT_EQ(ler_arquivo(t.local + "/BACKUP_ESTACAO01/fotos/f.jpg"), "foto");
    }
}

TEST(Retencao, ARunWithErrorsOrAFailedCompactionRemovesNothing) {
    struct Caso {
        const char* nome;
        std::function<void(Retencao&)> preparar;
    };
    const std::vector<Caso> casos = {
        // Documents' folder x.pdf stands where Desktop's file x.pdf must be copied.
        {"cópia com erro",
         [](Retencao& t) {
             // A folder named x.pdf in Documents and a file x.pdf on Desktop land on the same path
             // in the destination, so one copy fails; selecao_pdf is set so that .pdf files are
             // part of the run.
             escrever_arquivo(t.home.caminho("Documents/x.pdf/dentro.pdf"), "a");
             escrever_arquivo(t.home.caminho("Desktop/x.pdf"), "b");
             t.cfg["selecao_pdf"] = 1;
         }},
        // A date a ZIP entry cannot hold fails the compaction.
        {"compactação que falha",
         [](Retencao& t) {
             const std::string velho = t.home.caminho("Documents/velho.docx");
             escrever_arquivo(velho, "1970");
             // Both the access and the modification time are set to the epoch itself, a time no
             // ZIP entry can hold.
             const timespec em_1970[2] = {{0, 0}, {0, 0}};
             // utimensat with flags 0 follows the path and returns 0 on success; a failed ASSERT
             // here leaves only the lambda, with the failure recorded.
             ASSERT_EQ(::utimensat(AT_FDCWD, velho.c_str(), em_1970, 0), 0);
             t.cfg["compactar_ativo"] = 1;
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Retencao t;
        t.preparar(t.local);
        caso.preparar(t);
        // Keeping 1 would otherwise remove all five old backups, so any removal here would show
        // that retention ran despite the failure.
        t.cfg["manter_backups"] = 1;
        const std::set<std::string> antes = t.nomes(t.local);
        t.executar();
        const std::set<std::string> depois = t.nomes(t.local);
        // includes on sorted sets: every entry present before is still present after.
        EXPECT_TRUE(std::includes(depois.begin(), depois.end(), antes.begin(), antes.end()));
        EXPECT_TRUE(t.removidos().empty());
    }
}

TEST(Retencao, WithCompactionTheNewArchiveCountsAndOnBothDestinationsEachKeepsItsOwn) {
    Retencao t;
    // The binding takes Retencao's members in declaration order, so reordering its fields would
    // rebind these names.
    auto& [home, cfg, local, fora] = t;
    teste::NetFalso net(home);
    // The fake network control is primed with three replies before the run, and the share folder
    // below is set as the network destination.
    net.responder({"0", "0", "0"});
    const std::string rede = home.caminho("Compartilhamento");
    escrever_arquivo(fora + "/dados.zip", "de outro lugar");
    t.preparar(local);
    t.preparar(rede);
    cfg["pasta_rede"] = rede;
    cfg["compactar_ativo"] = 1;
    cfg["manter_backups"] = 2;
    t.executar();
    // Each destination keeps the newest old archive plus the new archive; the three run folders
    // and the older archive go, four removals per destination.
    for (const std::string& raiz : {rede, local}) {
        SCOPED_TRACE(raiz);
        std::set<std::string> backups;
        for (const std::string& n : t.nomes(raiz))
            if (!ALHEIOS.count(n)) backups.insert(n);
        ASSERT_EQ(backups.size(), 2u);
        EXPECT_EQ(*backups.begin(), "20240105_080000.zip");
        // The new backup is an archive because compaction is on, and its name sorts after every
        // old backup.
        EXPECT_TRUE(backups.rbegin()->ends_with(".zip")) << "the new archive";
        EXPECT_GT(*backups.rbegin(), "20240105_080000.zip");
    }
    // Four old backups removed from each of the two destinations.
    EXPECT_EQ(t.removidos().size(), 8u);
}

// Sets or clears the immutable attribute, which keeps even root from removing a file.
bool imutavel(const std::string& arquivo, bool ligar) {
    // Opened read-only, which is enough for the flag ioctls; a file that cannot be opened reports
    // false.
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so only the immutable bit changes; if reading fails the set
    // is skipped and false is returned.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = ligar ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST(Retencao, ALinkedBackupFolderIsNeverEnteredAndAFailedRemovalIsLogged) {
    Retencao t;
    auto& [home, cfg, local, fora] = t;
    // BACKUP_<computer> itself a link: retention does not go through it.
    const std::string alvo = home.caminho("alvo");
    t.preparar(alvo);
    fs::create_directories(local);
    fs::create_directory_symlink(fs::path(alvo) / "BACKUP_ESTACAO01", fs::path(local) / "BACKUP_ESTACAO01");
    // Called directly with the path of a new backup inside the linked folder; listing that folder
    // fails, so nothing is removed and exactly one error line is logged.
    manter_ultimos_backups(local + "/BACKUP_ESTACAO01/20250101_080000", 1);
    EXPECT_TRUE(t.removidos().empty());
    EXPECT_TRUE(fs::exists(fs::path(alvo) / "BACKUP_ESTACAO01" / "20240101_080000" / "Projetos" / "a.docx"));
    const auto linhas = home.mensagens_log();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].rfind("Erro ao listar os backups antigos: " + local + "/BACKUP_ESTACAO01: ", 0), 0u) << linhas[0];

    // A backup that cannot be removed is logged; the others still go.
    const std::string b = home.caminho("outro/BACKUP_ESTACAO01");
    escrever_arquivo(b + "/20240101_080000/a.docx", "a");
    escrever_arquivo(b + "/20240102_080000/b.docx", "b");
    escrever_arquivo(b + "/20240103_080000.zip", "novo");
    // Setting the flag needs privileges the test may lack, in which case the rest is skipped; the
    // checks above have already run.
    if (!imutavel(b + "/20240101_080000/a.docx", true)) GTEST_SKIP() << "no immutable attribute on this file system";
    // With the archive as the new backup and a keep of 1, both run folders are due; the immutable
    // file makes one removal fail while the other still succeeds.
    manter_ultimos_backups(b + "/20240103_080000.zip", 1);
    // The flag is cleared again so the temporary home can be deleted.
    EXPECT_TRUE(imutavel(b + "/20240101_080000/a.docx", false));
    EXPECT_FALSE(fs::exists(b + "/20240102_080000"));
    EXPECT_TRUE(fs::exists(b + "/20240101_080000/a.docx"));
    EXPECT_EQ(t.removidos(), std::vector<std::string>{b + "/20240102_080000"});
    const auto depois = home.mensagens_log();
    EXPECT_EQ(std::count_if(depois.begin(), depois.end(),
                            [&](const std::string& l) {
                                return l.rfind("Erro ao remover o backup antigo " + b + "/20240101_080000: ", 0) == 0;
                            }),
              1);
}

}  // namespace
}  // namespace halvora
