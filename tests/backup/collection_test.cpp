/*
 * Checks copiar_arquivos, which gathers files whose extension is on a list from the Documents and
 * Desktop folders of a temporary home into one merged tree under
 * destino/BACKUP_<computer>/<timestamp>. It returns a ContagemCopia with copied, ignored,
 * over-limit and error counts, and the run folder in destino_final. Each Coleta test starts from a
 * fresh TempHome, writes its sources with criar, and then compares the copied tree, contents,
 * times, modes and log lines. Separate tests cover nome_ao_lado, the side name given to a
 * Documents file that meets a Desktop file on the same path.
 */
#include "backup/collection.h"
#include "backup/source_clash.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace halvora {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

const std::vector<std::string> PDF{".pdf"};
// SEM_LIMITE is 104857600 bytes (100 MiB), far above any file these tests write except the sized
// ones in the limit test, where it equals LIMITE.
constexpr long long SEM_LIMITE = 100LL * 1024 * 1024;

// Renders a time in local time as YYYYMMDD_HHMMSS, 15 characters; for example, 2025-03-08 14:30:05
// becomes 20250308_143005. Because the width is fixed and the largest field comes first, comparing
// two such strings orders them as times.
std::string carimbo(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

// Every file under the folder, as relative paths with forward slashes.
std::set<std::string> arquivos_em(const fs::path& raiz) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        // Folders are left out, so an empty source folder never shows up in the set on its own.
        if (!e.is_directory()) out.insert(fs::relative(e.path(), raiz).generic_string());
    }
    return out;
}

// home is declared before destino, so it is built first; destino's initializer needs it.
class Coleta : public ::testing::Test {
protected:
    TempHome home;
    std::string destino = home.caminho("destino");

    void criar(const std::string& relativo, const std::string& conteudo = "x") {
        escrever_arquivo(home.caminho(relativo), conteudo);
    }
};

TEST_F(Coleta, CopiaAArvoreMescladaComDatasEPermissoes) {
    criar("Documents/Projetos/Clientes/Proposta.docx", "proposta");
    criar("Documents/FOTO.JPG", "foto");
    criar("Documents/Relatorio.Final.PDF", "relatório");
    criar("Documents/.pdf", "só extensão");
    criar("Documents/notas.txt");
    criar("Documents/planilha.xlsx");
    criar("Documents/Vazia/leia.txt");
    criar("Desktop/direto.pdf", "na área de trabalho");
    const fs::path proposta = home.caminho("Documents/Projetos/Clientes/Proposta.docx");
    // Moves the time 400 days back and adds 123456789 ns, so the later equal-time check also
    // covers the sub-second part.
    fs::last_write_time(proposta, fs::last_write_time(proposta) - std::chrono::hours(24 * 400) +
                                      std::chrono::nanoseconds(123456789));
    // A read-only source must still be copied and keep its owner bits.
    ASSERT_EQ(::chmod(home.caminho("Desktop/direto.pdf").c_str(), 0444), 0);

    // The run folder's name must fall between the stamps taken just before and just after the
    // call.
    const std::string antes = carimbo(std::time(nullptr));
    const ContagemCopia c = copiar_arquivos(destino, {".docx", ".jpg", ".pdf", ".xls"}, SEM_LIMITE);
    const std::string depois = carimbo(std::time(nullptr));

    EXPECT_EQ(c.copiados, 5);
    EXPECT_EQ(c.ignorados, 3);
    EXPECT_EQ(c.erros, 0);
    const fs::path pasta(c.destino_final);
    // The machine folder carries the computer name from the environment; the run folder below it
    // is the 15-character stamp.
    EXPECT_EQ(pasta.parent_path(), fs::path(destino) / "BACKUP_ESTACAO01");
    const std::string nome = pasta.filename().string();
    ASSERT_EQ(nome.size(), 15u);
    EXPECT_LE(antes, nome);
    EXPECT_LE(nome, depois);

    // The Documents and Desktop prefixes are dropped, so both trees merge at the top of the run
    // folder.
    EXPECT_EQ(arquivos_em(pasta), (std::set<std::string>{"Projetos/Clientes/Proposta.docx", "FOTO.JPG",
                                                          "Relatorio.Final.PDF", ".pdf", "direto.pdf"}));
    EXPECT_FALSE(fs::exists(pasta / "Vazia"));
    EXPECT_EQ(ler_arquivo(pasta / "Projetos/Clientes/Proposta.docx"), "proposta");
    EXPECT_EQ(ler_arquivo(pasta / "direto.pdf"), "na área de trabalho");
    for (const auto& [copia, origem] :
         {std::pair{"Projetos/Clientes/Proposta.docx", "Documents/Projetos/Clientes/Proposta.docx"},
          std::pair{"direto.pdf", "Desktop/direto.pdf"}}) {
        EXPECT_EQ(fs::last_write_time(pasta / copia), fs::last_write_time(home.caminho(origem))) << copia;
        // The owner's bits only: nothing for group and others.
        EXPECT_EQ(fs::status(pasta / copia).permissions(),
                  fs::status(home.caminho(origem)).permissions() & fs::perms::owner_all)
            << copia;
    }
}

// Other local accounts must not read in the backup what is private at its source.
TEST_F(Coleta, PastasECopiasSoDoDono) {
    // An older folder of this computer, made open to all, is closed up as well.
    fs::create_directories(fs::path(destino) / "BACKUP_ESTACAO01");
    // A folder from an earlier run is opened to 0755, so the check below shows it is narrowed to
    // 0700 as well.
    fs::permissions(fs::path(destino) / "BACKUP_ESTACAO01", static_cast<fs::perms>(0755));
    // Pairs of source mode and expected copy mode: group and other bits are dropped and the
    // owner's bits kept, so 0604 becomes 0600 and 0777 becomes 0700.
    const std::vector<std::pair<unsigned, unsigned>> modos = {
        {0644, 0600}, {0755, 0700}, {0444, 0400}, {0640, 0600}, {0604, 0600}, {0777, 0700}, {0600, 0600}};
    for (const auto& [origem, _] : modos) {
        // std::to_string prints the mode in decimal, so 0644 gives m420.pdf; the name only has to
        // be unique per mode.
        const std::string nome = "Documents/Sub/m" + std::to_string(origem) + ".pdf";
        criar(nome);
        ASSERT_EQ(::chmod(home.caminho(nome).c_str(), origem), 0);
    }
    const ContagemCopia c = copiar_arquivos(destino, PDF, SEM_LIMITE);
    ASSERT_EQ(c.copiados, static_cast<long long>(modos.size()));
    const auto modo = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    const fs::path pasta(c.destino_final);
    // The machine folder, the run folder and the sub-folder made for the copies all end at 0700.
    for (const fs::path& p : {pasta.parent_path(), pasta, pasta / "Sub"}) EXPECT_EQ(modo(p), 0700u) << p;
    for (const auto& [origem, copia] : modos) {
        EXPECT_EQ(modo(pasta / ("Sub/m" + std::to_string(origem) + ".pdf")), copia) << std::oct << origem;
    }
}

TEST_F(Coleta, ListaVaziaCriaAPastaEIgnoraTudo) {
    criar("Documents/a.pdf");
    criar("Documents/sub/b.docx");
    criar("Desktop/c.jpg");
    // With no extensions every file is ignored, yet the run folder is still created and stays
    // empty.
    const ContagemCopia c = copiar_arquivos(destino, {}, SEM_LIMITE);
    EXPECT_EQ(c.copiados, 0);
    EXPECT_EQ(c.ignorados, 3);
    EXPECT_EQ(c.erros, 0);
    ASSERT_TRUE(fs::is_directory(c.destino_final));
    EXPECT_TRUE(fs::is_empty(c.destino_final));
}

TEST_F(Coleta, SemPastasDeOrigemCriaAPastaEContaZero) {
    // With neither Documents nor Desktop present, all counts are zero and the run folder still
    // exists.
    const ContagemCopia c = copiar_arquivos(destino, PDF, SEM_LIMITE);
    EXPECT_EQ(c.copiados + c.ignorados + c.erros, 0);
    EXPECT_TRUE(fs::is_directory(c.destino_final));
}

TEST_F(Coleta, LimiteDeTamanhoIncluiOValorExatoESegueLinks) {
    constexpr long long LIMITE = 104857600;
    criar("Documents/exato.pdf");
    fs::resize_file(home.caminho("Documents/exato.pdf"), LIMITE);
    criar("Documents/um_a_mais.pdf");
    fs::resize_file(home.caminho("Documents/um_a_mais.pdf"), LIMITE + 1);
    // A link is measured by its target; a link that points nowhere has no size.
    criar("fora/grande.bin");
    fs::resize_file(home.caminho("fora/grande.bin"), LIMITE + 1);
    fs::create_directories(home.caminho("Desktop"));
    fs::create_symlink(home.caminho("fora/grande.bin"), home.caminho("Desktop/link_grande.pdf"));
    fs::create_symlink(home.caminho("fora/nao_existe"), home.caminho("Desktop/quebrado.pdf"));
    // Not a regular file: no size to read, and copying it would wait for a writer.
    ASSERT_EQ(::mkfifo(home.caminho("Desktop/fila.pdf").c_str(), 0644), 0);

    // The limit is inclusive: exato.pdf at exactly LIMITE bytes is copied. Of the 4 ignored,
    // um_a_mais.pdf and link_grande.pdf are over the limit, while quebrado.pdf and fila.pdf are
    // ignored without counting there.
    const ContagemCopia c = copiar_arquivos(destino, PDF, LIMITE);
    EXPECT_EQ(c.copiados, 1);
    EXPECT_EQ(c.ignorados, 4);
    EXPECT_EQ(c.acima_do_limite, 2) << "the broken link and the FIFO have no size, so are not over the limit";
    EXPECT_EQ(c.erros, 0);
    EXPECT_EQ(arquivos_em(c.destino_final), std::set<std::string>{"exato.pdf"});
    EXPECT_EQ(fs::file_size(fs::path(c.destino_final) / "exato.pdf"), static_cast<std::uintmax_t>(LIMITE));
}

TEST_F(Coleta, SemComputernameUsaBackupPc) {
    ::unsetenv("COMPUTERNAME");
    criar("Documents/a.pdf");
    const ContagemCopia c = copiar_arquivos(destino, PDF, SEM_LIMITE);
    EXPECT_EQ(fs::path(c.destino_final).parent_path(), fs::path(destino) / "BACKUP_PC");
    EXPECT_TRUE(fs::exists(fs::path(c.destino_final) / "a.pdf"));
}

// The Desktop file takes the path; the Documents one stays beside it under a name that says
// where it came from, next to a free number when that name is taken too. Both count as copied.
TEST_F(Coleta, MesmoCaminhoEmDocumentsEDesktopGuardaOsDois) {
    // The Documents copy is longer than the Desktop one, so reading each back shows which source
    // ended up where.
    criar("Documents/Pasta/igual.docx", "de Documents, mais longo");
    criar("Desktop/Pasta/igual.docx", "do Desktop");
    criar("Documents/Relatorio.docx", "relatório de Documents");
    // This Documents file already holds the first side name, so the clashing Relatorio.docx from
    // Documents takes the numbered name (Documents 2).
    criar("Documents/Relatorio (Documents).docx", "um arquivo que já tinha esse nome");
    criar("Desktop/Relatorio.docx", "relatório do Desktop");
    criar("Desktop/so_no_desktop.docx", "d");
    ASSERT_EQ(::chmod(home.caminho("Documents/Pasta/igual.docx").c_str(), 0444), 0);
    const ContagemCopia c = copiar_arquivos(destino, {".docx"}, SEM_LIMITE);
    // 6 copied: three from each folder, the side-named ones included.
    EXPECT_EQ(c.copiados, 6);
    EXPECT_EQ(c.erros, 0);
    const fs::path run = c.destino_final;
    EXPECT_EQ(arquivos_em(run), (std::set<std::string>{"Pasta/igual.docx", "Pasta/igual (Documents).docx",
                                                        "Relatorio.docx", "Relatorio (Documents).docx",
                                                        "Relatorio (Documents 2).docx", "so_no_desktop.docx"}));
    EXPECT_EQ(ler_arquivo(run / "Pasta/igual.docx"), "do Desktop");
    EXPECT_EQ(ler_arquivo(run / "Pasta/igual (Documents).docx"), "de Documents, mais longo");
    EXPECT_EQ(ler_arquivo(run / "Relatorio.docx"), "relatório do Desktop");
    EXPECT_EQ(ler_arquivo(run / "Relatorio (Documents).docx"), "um arquivo que já tinha esse nome");
    EXPECT_EQ(ler_arquivo(run / "Relatorio (Documents 2).docx"), "relatório de Documents");
    const auto linhas = home.mensagens_log();
    const std::set<std::string> uma_por_conflito = {
        "Mesmo caminho em Documents e Desktop: " + (run / "Pasta/igual.docx").string() +
            " é o de Desktop; o de Documents foi mantido como igual (Documents).docx",
        "Mesmo caminho em Documents e Desktop: " + (run / "Relatorio.docx").string() +
            " é o de Desktop; o de Documents foi mantido como Relatorio (Documents 2).docx",
    };
    EXPECT_EQ(std::set<std::string>(linhas.begin(), linhas.end()), uma_por_conflito);
    // The size check is needed because the set comparison would hide a repeated log line; there
    // must be exactly one line per clash.
    EXPECT_EQ(linhas.size(), 2u);
}

// nome_ao_lado puts " (Documents)" before the last extension. A name with no extension, or one
// such as .pdf that std::filesystem treats as a stem without extension, gets it at the end.
// Accents and an upper-case extension are kept.
TEST(NomeAoLado, MarcaAntesDaExtensao) {
    const std::vector<std::pair<const char*, const char*>> casos = {
        {"/r/Relatorio.docx", "/r/Relatorio (Documents).docx"},
        {"/r/copia.tar.gz", "/r/copia.tar (Documents).gz"},
        {"/r/LEIAME", "/r/LEIAME (Documents)"},
        {"/r/.pdf", "/r/.pdf (Documents)"},
        {"/r/Ação.PDF", "/r/Ação (Documents).PDF"},
    };
    for (const auto& [copia, esperado] : casos) EXPECT_EQ(nome_ao_lado(copia).string(), esperado) << copia;
}

TEST_F(Coleta, FalhasDePastaOuDeCopiaContamEmErrosEAColetaSegue) {
    // Documents first: its folder x.pdf stands where Desktop's file x.pdf must go, and its
    // file y.pdf where Desktop's folder y.pdf must be created.
    criar("Documents/x.pdf/dentro.pdf", "a");
    criar("Documents/y.pdf", "b");
    criar("Desktop/x.pdf", "c");
    criar("Desktop/y.pdf/dentro.pdf", "d");
    criar("Desktop/z/depois.pdf", "e");
    const ContagemCopia c = copiar_arquivos(destino, PDF, SEM_LIMITE);
    // Documents' x.pdf/dentro.pdf and y.pdf plus Desktop's z/depois.pdf make 3 copies. Desktop's
    // x.pdf and y.pdf/dentro.pdf fail on the blocking entries for 2 errors, and the walk still
    // reaches z.
    EXPECT_EQ(c.copiados, 3);
    EXPECT_EQ(c.erros, 2);
    EXPECT_EQ(c.ignorados, 0);
    EXPECT_EQ(arquivos_em(c.destino_final), (std::set<std::string>{"x.pdf/dentro.pdf", "y.pdf", "z/depois.pdf"}));
    // y.pdf still holds Documents' content; the failed Desktop copy left it alone.
    EXPECT_EQ(ler_arquivo(fs::path(c.destino_final) / "y.pdf"), "b");
}

TEST_F(Coleta, PastaDaExecucaoQueNaoPodeSerCriadaLancaComTextoLegivel) {
    criar("Documents/a.pdf");
    // A plain file named ocupado blocks the run folder, both when it is the base itself and when
    // it would be the parent of the base ocupado/sub.
    criar("ocupado");
    for (const std::string& base : {home.caminho("ocupado"), home.caminho("ocupado/sub")}) {
        try {
            copiar_arquivos(base, PDF, SEM_LIMITE);
            ADD_FAILURE() << base;
        } catch (const std::runtime_error& e) {
            // Each failure throws std::runtime_error whose message contains the base path given.
            EXPECT_NE(std::string(e.what()).find(base), std::string::npos) << e.what();
        }
    }
    // x is criar's default content, so the blocking file is left unchanged.
    EXPECT_EQ(ler_arquivo(home.caminho("ocupado")), "x");
}

TEST(ColetaDestino, DestinoDentroDeDocumentsFicaForaDaColeta) {
    // Three ways of placing the destination inside Documents, the last one not normalized, with ..
    // and . in it.
    for (const char* relativo : {"Documents/Backups", "Documents", "Desktop/../Documents/./Backups"}) {
        TempHome casa;
        escrever_arquivo(casa.caminho("Documents/a.pdf"), "a");
        const std::string base = casa.caminho(relativo);
        // An earlier run folder and an earlier archive under the destination.
        escrever_arquivo(base + "/BACKUP_ESTACAO01/20200101_000000/velho.pdf", "v");
        escrever_arquivo(base + "/BACKUP_ESTACAO01/20200101_000000.zip", "z");
        for (int rodada = 0; rodada < 2; ++rodada) {
            // .zip is on the list, so the earlier archive and the earlier run's velho.pdf would be
            // picked up if the destination were walked. They are neither copied nor ignored, and
            // the second round shows the first round's own output is skipped too.
            const ContagemCopia c = copiar_arquivos(base, {".pdf", ".zip"}, SEM_LIMITE);
            EXPECT_EQ(c.copiados, 1) << relativo;
            EXPECT_EQ(c.ignorados, 0) << relativo;
            EXPECT_EQ(arquivos_em(c.destino_final), std::set<std::string>{"a.pdf"}) << relativo;
        }
    }
}

TEST_F(Coleta, LinksParaPastasNaoSaoSeguidosEOPercursoTermina) {
    // escondido.pdf sits only behind the folder link atalho, and laco points back at Documents.
    // Neither link is entered, so the walk ends and escondido.pdf is not copied.
    criar("fora/escondido.pdf");
    criar("fora/alvo.pdf", "alvo");
    fs::create_directories(home.caminho("Documents"));
    fs::create_directory_symlink(home.caminho("fora"), home.caminho("Documents/atalho"));
    fs::create_directory_symlink(home.caminho("Documents"), home.caminho("Documents/laco"));
    fs::create_symlink(home.caminho("fora/alvo.pdf"), home.caminho("Documents/link.pdf"));
    const ContagemCopia c = copiar_arquivos(destino, PDF, SEM_LIMITE);
    EXPECT_EQ(c.copiados, 1);
    EXPECT_EQ(c.ignorados, 0);
    EXPECT_EQ(arquivos_em(c.destino_final), std::set<std::string>{"link.pdf"});
    const fs::path copia = fs::path(c.destino_final) / "link.pdf";
    // A link to a file is copied as a regular file holding the target's content.
    EXPECT_FALSE(fs::is_symlink(copia));
    EXPECT_EQ(ler_arquivo(copia), "alvo");
}

}  // namespace
}  // namespace halvora
