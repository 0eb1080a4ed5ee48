// The archive writer compresses on several threads: these check that the entries still come
// out whole, in walk order, and that a file failing inside a worker never leaves an entry
// whose size or CRC lies.
#include "backup/compaction.h"
#include "backup/folder_walk.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"
#include "zip_inspection.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sched.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace halvora {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::TempHome;

const std::string RAIZ = "20250308_143005";

std::string aleatorio(size_t n, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gerador());
    return s;
}

// Half lines of text, half noise: both of deflate's paths, literal runs and matches.
std::string misturado(size_t n, unsigned semente) {
    std::mt19937 gerador(semente);
    std::string s;
    while (s.size() < n) {
        if (gerador() % 2) {
            for (int i = 0; i < 2000; ++i) s += "Planilha de custos;linha " + std::to_string(i) + ";valor 12,50\n";
        } else {
            for (int i = 0; i < 100000; ++i) s += static_cast<char>(gerador());
        }
    }
    s.resize(n);
    return s;
}

// The names the archive must hold, in the walk's order.
std::vector<std::string> nomes_no_percurso(const fs::path& pasta) {
    std::vector<std::string> nomes;
    percorrer_pasta(pasta, {}, [&](const fs::path& relativa, const fs::directory_entry& arquivo) {
        nomes.push_back((fs::path(RAIZ) / relativa / arquivo.path().filename()).generic_string());
    });
    return nomes;
}

std::vector<std::string> nomes_no_arquivo(const std::string& zip) {
    std::vector<std::string> nomes;
    for (const auto& e : teste::ler_diretorio_central(zip)) nomes.push_back(e.nome);
    return nomes;
}

// Local headers agree with the central directory, and two independent readers test every CRC.
void conferir_leitores(const std::string& zip) {
    int erro = 0;
    zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    EXPECT_NE(za, nullptr) << "libzip: " << erro;
    if (za) zip_discard(za);
    const auto [status_unzip, saida_unzip] = teste::executar("unzip -tq '" + zip + "'");
    EXPECT_EQ(status_unzip, 0) << saida_unzip;
    const auto [status_7z, saida_7z] = teste::executar("7z t '" + zip + "'");
    EXPECT_EQ(status_7z, 0) << saida_7z;
}

class EscritaParalela : public ::testing::Test {
protected:
    TempHome home;
    const fs::path pasta = fs::path(home.caminho("BACKUP_PC")) / RAIZ;
    const std::string zip = pasta.string() + ".zip";
    Config cfg = [] {
        Config c = config_padrao();
        c["compactar_ativo"] = 1;
        return c;
    }();
};

// Files of one piece, of two (the second one byte long), of several, and empty ones, among
// enough small files to fill the queue ahead of the writer several times over. Pieces that do
// not compress and pieces that do follow each other in every order.
TEST_F(EscritaParalela, ArquivosGrandesEPequenosVoltamIntactosNaOrdemDoPercurso) {
    constexpr size_t MIB = 1 << 20;
    const std::vector<std::pair<std::string, std::string>> grandes = {
        {"Grandes/quatro.bak", misturado(4 * MIB, 1)},
        {"Grandes/quatro_e_um.bak", misturado(4 * MIB + 1, 2)},
        {"Grandes/Mais/nove.sql", misturado(9 * MIB + 12345, 3)},
        {"Grandes/aleatorio.zip", aleatorio(9 * MIB, 4)},
        {"Grandes/alternado.bak", aleatorio(4 * MIB, 5) + misturado(4 * MIB, 6) + aleatorio(4 * MIB, 7) + "fim"},
        {"vazio.pdf", ""},
    };
    for (const auto& [nome, conteudo] : grandes) escrever_arquivo(pasta / nome, conteudo);
    for (int i = 0; i < 700; ++i) {
        const fs::path p = pasta / ("Pasta " + std::to_string(i % 7)) / ("arquivo_" + std::to_string(i) + ".docx");
        escrever_arquivo(p, misturado(static_cast<size_t>(i * 97 % 5000), static_cast<unsigned>(i)));
    }
    const std::vector<std::string> esperados = nomes_no_percurso(pasta);

    ASSERT_EQ(compactar_pasta(pasta.string(), cfg), zip);

    EXPECT_EQ(nomes_no_arquivo(zip), esperados);
    for (const auto& [nome, conteudo] : grandes)
        EXPECT_TRUE(teste::conteudo_da_entrada(zip, RAIZ + "/" + nome) == conteudo) << nome;
    EXPECT_EQ(teste::conteudo_da_entrada(zip, RAIZ + "/Pasta 3/arquivo_10.docx"), misturado(970, 10));
    for (const auto& e : teste::ler_diretorio_central(zip)) {
        EXPECT_EQ(e.metodo, ZIP_CM_DEFLATE) << e.nome;
        EXPECT_EQ(e.flags & 0x7, 0) << e.nome;
    }
    conferir_leitores(zip);
}

// A kernel file mounted over a file of the run folder stands in for a file that fails or
// changes while a worker reads it: its size as listed does not match what reading it gives.
// (A link would no longer do: the archive never follows one.) The mounts stay in a mount
// namespace of this process's own, made before any thread starts.
std::string montagens_privadas() {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate: ") + std::strerror(errno);
    return {};
}

struct MontagemProvisoria {
    fs::path onde;
    bool montada = false;
    MontagemProvisoria(const fs::path& alvo, const fs::path& onde_) : onde(onde_) {
        escrever_arquivo(onde, "");
        montada = ::mount(alvo.c_str(), onde.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    // The home's clean-up must not reach the kernel file.
    ~MontagemProvisoria() {
        if (montada) ::umount2(onde.c_str(), MNT_DETACH);
    }
};

TEST_F(EscritaParalela, ArquivoQueFalhaAoSerLidoParaNelaComAsEntradasAnterioresEAPasta) {
    if (const std::string motivo = montagens_privadas(); !motivo.empty()) GTEST_SKIP() << motivo;
    struct Caso {
        const char* nome;
        const char* alvo;
        const char* motivo;
    };
    const std::vector<Caso> casos = {
        {"leitura que falha", "/proc/self/mem", "erro de leitura"},
        {"arquivo que cresce", "/proc/self/status", "o arquivo mudou de tamanho durante a compactação"},
        {"arquivo que encolhe", "/sys/devices/system/cpu/online", "o arquivo mudou de tamanho durante a compactação"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TempHome casa;
        const fs::path raiz = fs::path(casa.caminho("BACKUP_PC")) / RAIZ;
        const std::string arquivo_zip = raiz.string() + ".zip";
        // More files before the bad one than the queue holds, so some are still being
        // compressed when it fails.
        for (int i = 0; i < 300; ++i) escrever_arquivo(raiz / ("antes_" + std::to_string(i) + ".pdf"), misturado(3000, i));
        escrever_arquivo(raiz / "Sub/Depois/depois.pdf", "depois");
        const fs::path ruim = raiz / "Sub/ruim.pdf";
        const MontagemProvisoria montagem(c.alvo, ruim);
        ASSERT_TRUE(montagem.montada) << std::strerror(errno);
        std::vector<std::string> esperados = nomes_no_percurso(raiz);
        esperados.resize(300);

        EXPECT_EQ(compactar_pasta(raiz.string(), cfg), "");

        const auto linhas = casa.mensagens_log();
        ASSERT_EQ(linhas.size(), 2u);
        EXPECT_EQ(linhas[1], "ERRO durante a compactação: " + ruim.string() + ": " + c.motivo);
        EXPECT_TRUE(fs::exists(raiz / "antes_0.pdf"));
        EXPECT_TRUE(fs::exists(raiz / "Sub/Depois/depois.pdf"));
        ASSERT_TRUE(fs::exists(arquivo_zip));
        EXPECT_EQ(nomes_no_arquivo(arquivo_zip), esperados);
        conferir_leitores(arquivo_zip);
    }
}

// A run folder in a shared destination may hold what someone else put there: a link to
// their victim's file or folder, a FIFO. None is followed or read; each is told in the log
// (its name escaped) and the archive holds the regular files, complete.
TEST_F(EscritaParalela, OQueNaoEArquivoComumFicaForaDoArquivoEEhRegistrado) {
    escrever_arquivo(home.caminho("alheio/id_rsa"), "segredo");
    escrever_arquivo(pasta / "a.pdf", "a");
    escrever_arquivo(pasta / "Sub/b.pdf", "b");
    fs::create_symlink(home.caminho("alheio/id_rsa"), pasta / "chave.pdf");
    fs::create_symlink(home.caminho("alheio"), pasta / "Sub/pasta");
    fs::create_symlink(home.caminho("sumiu"), pasta / "quebrado.pdf");
    ASSERT_EQ(::mkfifo((pasta / "Sub/fila.pdf").c_str(), 0644), 0);
    fs::create_symlink(home.caminho("alheio/id_rsa"), pasta / "x\n[23:59:59] Backup(s) finalizado(s).pdf");

    ASSERT_EQ(compactar_pasta(pasta.string(), cfg), zip);
    std::vector<std::string> nomes = nomes_no_arquivo(zip);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{RAIZ + "/Sub/b.pdf", RAIZ + "/a.pdf"}));
    EXPECT_EQ(teste::ler_arquivo(home.caminho("alheio/id_rsa")), "segredo");
    EXPECT_FALSE(fs::exists(pasta));

    std::vector<std::string> ignorados;
    const std::string prefixo = "Ignorado na compactação (não é um arquivo comum): ";
    for (const std::string& l : home.mensagens_log()) {
        if (l.starts_with(prefixo)) ignorados.push_back(fs::path(l.substr(prefixo.size())).lexically_relative(pasta).string());
    }
    std::sort(ignorados.begin(), ignorados.end());
    EXPECT_EQ(ignorados, (std::vector<std::string>{"Sub/fila.pdf", "Sub/pasta", "chave.pdf", "quebrado.pdf",
                                                   "x\\n[23:59:59] Backup(s) finalizado(s).pdf"}));
    conferir_leitores(zip);
}

// The archive is written as <archive>.<process>.tmp: a link planted by that name leads the
// writing nowhere, and the archive file is the owner's alone.
TEST_F(EscritaParalela, TemporarioNuncaEscreveAtravesDeLinkEArquivoEhSoDoDono) {
    escrever_arquivo(home.caminho("alheio/.bashrc"), "do usuário");
    escrever_arquivo(pasta / "a.pdf", "a");
    const fs::path temporario = zip + "." + std::to_string(::getpid()) + ".tmp";
    fs::create_symlink(home.caminho("alheio/.bashrc"), temporario);

    ASSERT_EQ(compactar_pasta(pasta.string(), cfg), zip);
    EXPECT_EQ(teste::ler_arquivo(home.caminho("alheio/.bashrc")), "do usuário");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporario)));
    EXPECT_EQ(fs::status(zip).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(nomes_no_arquivo(zip), std::vector<std::string>{RAIZ + "/a.pdf"});
}

// Two agents on one run folder: one wrote the complete archive, the other's compaction
// fails. The partial archive never takes the complete one's place; a compaction that
// succeeds does replace what is there.
TEST_F(EscritaParalela, CompactacaoQueFalhaNaoSubstituiOArquivoJaNoLugar) {
    const std::string completo = "arquivo completo do outro agente";
    for (const bool falha : {true, false}) {
        SCOPED_TRACE(falha ? "falha" : "sucesso");
        escrever_arquivo(zip, completo);
        escrever_arquivo(pasta / "a.pdf", "a");
        const fs::path antigo = pasta / "b.pdf";
        escrever_arquivo(antigo, "b");
        if (falha) fs::last_write_time(antigo, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60));

        EXPECT_EQ(compactar_pasta(pasta.string(), cfg), falha ? "" : zip);
        if (falha) {
            EXPECT_EQ(teste::ler_arquivo(zip), completo);
            fs::remove_all(pasta);
        } else {
            std::vector<std::string> nomes = nomes_no_arquivo(zip);
            std::sort(nomes.begin(), nomes.end());
            EXPECT_EQ(nomes, (std::vector<std::string>{RAIZ + "/a.pdf", RAIZ + "/b.pdf"}));
        }
        // No temporary left beside it either way.
        EXPECT_EQ(std::distance(fs::directory_iterator(pasta.parent_path()), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace halvora
