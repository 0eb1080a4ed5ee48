// The archive writer compresses on several threads: these check that the entries still come
// out whole, in walk order, and that a file failing inside a worker never leaves an entry
// whose size or CRC lies.
#include "backup/compaction.h"
#include "backup/folder_walk.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"
#include "zip_inspection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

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

// A link to a kernel file stands in for a file that fails or changes while a worker reads it:
// its size as listed does not match what reading it gives.
struct LinkProvisorio {
    fs::path link;
    LinkProvisorio(const fs::path& alvo, const fs::path& onde) : link(onde) {
        fs::create_directories(onde.parent_path());
        fs::create_symlink(alvo, onde);
    }
    // The home's clean-up would change the target's permissions through the link.
    ~LinkProvisorio() {
        std::error_code ec;
        fs::remove(link, ec);
    }
};

TEST_F(EscritaParalela, ArquivoQueFalhaAoSerLidoParaNelaComAsEntradasAnterioresEAPasta) {
    struct Caso {
        const char* nome;
        const char* alvo;  // empty: a named pipe, which is no file to read
        const char* motivo;
    };
    const std::vector<Caso> casos = {
        {"leitura que falha", "/proc/self/mem", "erro de leitura"},
        {"arquivo que cresce", "/proc/self/status", "o arquivo mudou de tamanho durante a compactação"},
        {"arquivo que encolhe", "/sys/devices/system/cpu/online", "o arquivo mudou de tamanho durante a compactação"},
        {"pipe nomeado", "", "não é um arquivo comum"},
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
        std::optional<LinkProvisorio> link;
        if (*c.alvo) {
            link.emplace(c.alvo, ruim);
        } else {
            ASSERT_EQ(mkfifo(ruim.c_str(), 0644), 0);
        }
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

}  // namespace
}  // namespace halvora
