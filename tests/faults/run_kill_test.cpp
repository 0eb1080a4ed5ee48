// A backup run killed (SIGKILL) in the middle of its collection and of its compaction: the
// sources stay byte-identical, no archive is left half-written under its final name, and the
// next run completes over whatever the killed ones left behind.
#include "backup/backup_run.h"
#include "fault_support.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;
using ::testing::Contains;
using ::testing::StartsWith;

struct Fase {
    const char* nome;
    std::string inicio;  // the log line that opens it
    std::string fim;     // the log line that closes it
};

class Vitima {
public:
    explicit Vitima(const std::string& saida) : saida_(saida) {
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(RUN_VICTIM), nullptr};
        if (posix_spawn(&pid_, RUN_VICTIM, &acoes, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&acoes);
    }
    ~Vitima() { matar(); }

    bool viu(const std::string& linha) const { return ler_arquivo(saida_).find(linha) != std::string::npos; }

    // Waits until the line is out (or the process ended); the moment it was seen.
    std::optional<Relogio::time_point> esperar(const std::string& linha) {
        while (!viu(linha)) {
            if (terminou()) return std::nullopt;
            std::this_thread::sleep_for(200us);
        }
        return Relogio::now();
    }

    // True when the kill, not the run's own end, stopped it.
    bool matar() {
        if (pid_ < 0) return false;
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    }

    bool terminou() {
        int st = 0;
        if (pid_ < 0 || ::waitpid(pid_, &st, WNOHANG) != pid_) return pid_ < 0;
        pid_ = -1;
        return true;
    }

private:
    std::string saida_;
    pid_t pid_ = -1;
};

// Sources with nested folders, both source folders, selected and other types, a few larger
// files; the destination lies inside Documents, so the compaction's removal runs among them.
void criar_fontes(const TempHome& home) {
    std::mt19937_64 gerador(11);
    for (int i = 0; i < 1200; ++i) {
        const std::string pasta = (i % 3 ? "Documents/Clientes/c" : "Desktop/Projetos/p") + std::to_string(i % 40);
        const char* tipo = i % 7 == 0 ? ".txt" : (i % 2 ? ".pdf" : ".xlsx");
        escrever_arquivo(home.caminho(pasta + "/arquivo" + std::to_string(i) + tipo),
                         bytes_aleatorios(1024 + gerador() % (24 * 1024), gerador));
    }
    for (int i = 0; i < 6; ++i)
        escrever_arquivo(home.caminho("Documents/grandes/g" + std::to_string(i) + ".docx"),
                         bytes_aleatorios(512 * 1024, gerador));
}

// The files of the trees that the default selection takes, merged into one.
Impressao arquivos_selecionados(const Impressao& a, const Impressao& b = {}) {
    Impressao out;
    for (const Impressao* i : {&a, &b}) {
        for (const auto& [relativo, resumo] : *i) {
            if (resumo != "pasta" && !relativo.ends_with(".txt")) out[relativo] = resumo;
        }
    }
    return out;
}

TEST(MorteDuranteExecucao, FontesIntactasEAProximaExecucaoCompleta) {
    TempHome home;
    criar_fontes(home);
    const std::string destino = home.caminho("Documents/Backups");
    salvar_config(config_local(destino, true));
    const auto impressao_fontes = [&] {
        return std::pair{impressao_da_arvore(home.caminho("Documents"), destino),
                         impressao_da_arvore(home.caminho("Desktop"))};
    };
    const auto antes = impressao_fontes();
    const std::string saida = home.caminho("vitima.out");
    const Fase fases[] = {{"coleta", "Iniciando cópia para a Pasta Local: ", "Local finalizado"},
                          {"compactação", "Iniciando compactação de: ", "Pasta original excluída: "}};

    // One whole run measures how long each phase lasts here.
    Relogio::duration duracao[2];
    {
        Vitima v(saida);
        for (int f = 0; f < 2; ++f) {
            const auto inicio = v.esperar(fases[f].inicio);
            const auto fim = v.esperar(fases[f].fim);
            ASSERT_TRUE(inicio && fim) << ler_arquivo(saida);
            duracao[f] = *fim - *inicio;
        }
        ASSERT_TRUE(v.esperar(LINHA_TOTAIS));
    }

    constexpr int MORTES_POR_FASE = 25;
    std::mt19937 gerador(20261216);
    int mortes = 0, no_meio[2] = {0, 0};
    std::set<fs::path> testados;
    for (int i = 0; i < 2 * MORTES_POR_FASE; ++i) {
        const int f = i % 2;
        Vitima v(saida);
        ASSERT_TRUE(v.esperar(fases[f].inicio)) << ler_arquivo(saida);
        const auto atraso = std::chrono::duration_cast<std::chrono::microseconds>(duracao[f]) *
                            std::uniform_real_distribution<double>(0.02, 0.8)(gerador);
        std::this_thread::sleep_for(atraso);
        mortes += v.matar();
        no_meio[f] += !v.viu(fases[f].fim);

        ASSERT_EQ(impressao_fontes(), antes) << "morte " << i << " (" << fases[f].nome << ") mudou as fontes";
        for (const fs::path& zip : arquivos_zip(destino)) {
            std::string relatorio;
            if (testados.insert(zip).second) {
                EXPECT_TRUE(zip_integro(zip.string(), &relatorio)) << zip << ": " << relatorio;
            }
        }
    }
    // Most kills must land inside their phase, or this test proves little.
    EXPECT_GE(no_meio[0], MORTES_POR_FASE / 2);
    EXPECT_GE(no_meio[1], MORTES_POR_FASE / 2);

    // Killed compactions left their temporaries. Those of an hour ago whose process is gone
    // go with the next archive; a fresh one, and one whose process lives, stay.
    const std::vector<fs::path> abandonados = sobras(destino);
    ASSERT_GE(abandonados.size(), 2u);
    const auto duas_horas_atras = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (size_t i = 1; i < abandonados.size(); ++i) fs::last_write_time(abandonados[i], duas_horas_atras);
    const fs::path do_processo_vivo =
        abandonados[0].parent_path() / ("20250101_000000.zip." + std::to_string(::getpid()) + ".tmp");
    escrever_arquivo(do_processo_vivo.string(), "em escrita");
    fs::last_write_time(do_processo_vivo, duas_horas_atras);

    // The next run, in this process, over the leftovers of all the killed ones.
    fs::remove(LOG_FILE);
    executar_backup();
    const auto linhas = home.mensagens_log();
    // 1,200 small files, every seventh a .txt (172), and the 6 large ones.
    EXPECT_EQ(contagem_local(linhas), (Contagem{1034, 172, 0}));
    EXPECT_THAT(linhas, Contains(StartsWith("Pasta original excluída: ")));
    EXPECT_THAT(linhas, Contains(StartsWith(LINHA_TOTAIS)));
    const fs::path zip = arquivos_zip(destino).back();
    std::string relatorio;
    ASSERT_TRUE(zip_integro(zip.string(), &relatorio)) << relatorio;
    const std::string extraido = home.caminho("extraido");
    extrair_zip(zip.string(), extraido);
    EXPECT_EQ(arquivos_selecionados(impressao_da_arvore(fs::path(extraido) / zip.stem())),
              arquivos_selecionados(antes.first, antes.second));

    std::cout << "[ faults ] " << mortes << " mortes (" << no_meio[0] << " no meio da coleta, " << no_meio[1]
              << " no meio da compactação); fontes intactas; " << abandonados.size() - 1
              << " arquivos temporários abandonados removidos; execução seguinte completa\n";
}

}  // namespace
}  // namespace halvora::teste
