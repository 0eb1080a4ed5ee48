// Sources that change or misbehave under the walk: files vanishing and folders turning into
// files while the run reads them, link loops, names that are not UTF-8. No crash, every file
// copied or counted, and an archive that `unzip` accepts.
#include "backup/backup_run.h"
#include "fault_support.h"
#include "runtime/app_state.h"
#include "runtime/interface_hooks.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <thread>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every stored file's content, by its path inside the archive's run folder.
std::map<std::string, std::string> conteudo_do_zip(const TempHome& home, const fs::path& zip) {
    const std::string destino = home.caminho("extraido");
    fs::remove_all(destino);
    extrair_zip(zip.string(), destino);
    std::map<std::string, std::string> out;
    const fs::path raiz = fs::path(destino) / zip.stem();
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        if (e.is_regular_file()) out[e.path().lexically_relative(raiz).string()] = ler_arquivo(e.path().string());
    }
    return out;
}

// Written here apart from the agent's own check, which it is testing.
bool utf8_valido(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// A deleter that waits for the run to start, then removes files and replaces folders by files
// of the same name, spread over the time the walk takes.
class Sabotador {
public:
    Sabotador(const fs::path& raiz, unsigned semente) : raiz_(raiz), gerador_(semente) {
        for (const auto& e : fs::recursive_directory_iterator(raiz)) alvos_.push_back(e.path());
        std::shuffle(alvos_.begin(), alvos_.end(), gerador_);
        instalar_gancho_status([this](const std::string&) { comecar_ = true; });
        thread_ = std::thread([this] { trabalhar(); });
    }
    ~Sabotador() {
        comecar_ = true;
        thread_.join();
        instalar_gancho_status(nullptr);
    }

private:
    void trabalhar() {
        while (!comecar_) std::this_thread::yield();
        for (const fs::path& p : alvos_) {
            std::error_code ec;
            if (fs::is_directory(p, ec)) {
                if (gerador_() % 4 == 0) {
                    fs::remove_all(p, ec);
                    std::ofstream(p) << "agora sou um arquivo";
                }
            } else {
                fs::remove(p, ec);
            }
            std::this_thread::sleep_for(40us);
        }
    }

    fs::path raiz_;
    std::mt19937 gerador_;
    std::vector<fs::path> alvos_;
    std::atomic<bool> comecar_{false};
    std::thread thread_;
};

TEST(PercursoInstavel, ArquivosSomemEPastasViramArquivosDuranteAColeta) {
    long long disputados = 0;
    for (unsigned rodada = 0; rodada < 4; ++rodada) {
        SCOPED_TRACE(rodada);
        TempHome home;
        constexpr int PASTAS = 40, POR_PASTA = 50;
        for (int p = 0; p < PASTAS; ++p) {
            for (int a = 0; a < POR_PASTA; ++a) {
                const std::string rel = "d" + std::to_string(p) + "/s" + std::to_string(a % 3) + "/f" +
                                        std::to_string(a) + ".pdf";
                escrever_arquivo(home.caminho("Documents/" + rel), "conteúdo de " + rel);
            }
        }
        const std::string destino = home.caminho("destino");
        salvar_config(config_local(destino, true));
        fs::remove(LOG_FILE);
        {
            Sabotador sabotador(home.caminho("Documents"), rodada);
            executar_backup();
        }
        EXPECT_TRUE(guarda_livre());
        const auto linhas = home.mensagens_log();
        const Contagem c = contagem_local(linhas);
        ASSERT_GE(c.copiados, 0) << ::testing::PrintToString(linhas);
        EXPECT_LE(c.copiados + c.ignorados + c.erros, PASTAS * POR_PASTA);
        EXPECT_THAT(linhas, Contains(StartsWith(LINHA_TOTAIS)));
        // Every file here is selected: one passed over or failed was listed and then vanished.
        disputados += c.ignorados + c.erros;

        ASSERT_EQ(arquivos_zip(destino).size(), 1u) << ::testing::PrintToString(linhas);
        std::string relatorio;
        EXPECT_TRUE(zip_integro(arquivos_zip(destino).front().string(), &relatorio)) << relatorio;
        const auto conteudo = conteudo_do_zip(home, arquivos_zip(destino).front());
        EXPECT_EQ(static_cast<long long>(conteudo.size()), c.copiados);
        for (const auto& [rel, texto] : conteudo) EXPECT_EQ(texto, "conteúdo de " + rel);
        std::cout << "[ faults ] rodada " << rodada << ": copiados " << c.copiados << ", ignorados " << c.ignorados
                  << ", erros " << c.erros << "\n";
    }
    EXPECT_GT(disputados, 0) << "nenhum arquivo sumiu entre a listagem e a cópia";
}

class PercursoEstranho : public ::testing::Test {
protected:
    std::vector<std::string> executar(bool compactar) {
        salvar_config(config_local(destino, compactar));
        fs::remove(LOG_FILE);
        ::testing::internal::CaptureStdout();
        executar_backup();
        saida = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(guarda_livre());
        return home.mensagens_log();
    }

    TempHome home;
    const std::string destino = home.caminho("destino");
    const fs::path docs = home.caminho("Documents");
    std::string saida;
};

TEST_F(PercursoEstranho, LacosDeLinksFifoENomesQueNaoSaoUtf8) {
    const std::string latin1 = "relat\xF3rio.pdf", pasta_latin1 = "documenta\xE7\xE3o";
    escrever_arquivo((docs / "ok.pdf").string(), "ok");
    escrever_arquivo((docs / latin1).string(), "nome em latin-1");
    escrever_arquivo((docs / pasta_latin1 / "dentro.pdf").string(), "pasta em latin-1");
    escrever_arquivo((docs / "laco/x.pdf").string(), "x");
    fs::create_directory_symlink("..", docs / "laco/volta");
    fs::create_directory_symlink("../laco", docs / "laco/outra");
    fs::create_symlink("b.pdf", docs / "a.pdf");
    fs::create_symlink("a.pdf", docs / "b.pdf");
    fs::create_symlink("eu.pdf", docs / "eu.pdf");
    fs::create_symlink("sumiu.pdf", docs / "quebrado.pdf");
    fs::create_symlink("ok.pdf", docs / "atalho.pdf");
    ASSERT_EQ(::mkfifo((docs / "fila.pdf").c_str(), 0600), 0);
    const Impressao antes = impressao_da_arvore(docs);

    const auto linhas = executar(true);
    // Four links that lead nowhere, and the FIFO, have no size to read.
    EXPECT_EQ(contagem_local(linhas), (Contagem{5, 5, 0}));
    EXPECT_THAT(linhas, Contains(StartsWith("Pasta original excluída: ")));
    ASSERT_EQ(arquivos_zip(destino).size(), 1u) << ::testing::PrintToString(linhas);
    std::string relatorio;
    EXPECT_TRUE(zip_integro(arquivos_zip(destino).front().string(), &relatorio)) << relatorio;
    // Extracted on Linux, the names come back byte for byte.
    const std::map<std::string, std::string> esperado = {
        {"ok.pdf", "ok"}, {"atalho.pdf", "ok"}, {latin1, "nome em latin-1"},
        {pasta_latin1 + "/dentro.pdf", "pasta em latin-1"}, {"laco/x.pdf", "x"}};
    EXPECT_EQ(conteudo_do_zip(home, arquivos_zip(destino).front()), esperado);
    EXPECT_EQ(impressao_da_arvore(docs), antes);
    EXPECT_TRUE(utf8_valido(ler_arquivo(LOG_FILE)));
}

// A failure that names a file whose name is not UTF-8 still gives a UTF-8 log line, on
// standard output as in the file.
TEST_F(PercursoEstranho, FalhaComNomeQueNaoEUtf8DeixaOLogEmUtf8) {
    const fs::path antigo = docs / "or\xE7" "amento-1975.pdf";
    escrever_arquivo(antigo.string(), "antigo");
    std::tm tm{};
    tm.tm_year = 75;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const auto em_1975 = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    fs::last_write_time(antigo, std::chrono::file_clock::from_sys(em_1975));

    const auto linhas = executar(true);
    EXPECT_EQ(contagem_local(linhas), (Contagem{1, 0, 0}));
    const std::string arquivo_log = ler_arquivo(LOG_FILE);
    EXPECT_TRUE(utf8_valido(arquivo_log)) << arquivo_log;
    EXPECT_TRUE(utf8_valido(saida)) << saida;
    EXPECT_THAT(linhas, Contains(AllOf(StartsWith("ERRO durante a compactação: "),
                                       HasSubstr("/or\uFFFDamento-1975.pdf: data de modificação anterior a 1980"))));
    // The copy, with its own name, stays in the run folder.
    ASSERT_EQ(pastas_de_execucao(destino).size(), 1u);
    EXPECT_EQ(ler_arquivo((pastas_de_execucao(destino).front() / antigo.filename()).string()), "antigo");
}

}  // namespace
}  // namespace halvora::teste
