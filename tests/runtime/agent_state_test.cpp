/*
 * Tests the agent state file and the bounded reader beneath it. atualizar_estado_agente hands the
 * loaded state to a callback and writes the result back, keeping keys it does not know and
 * dropping values of the wrong type; carregar_estado_agente treats a damaged file as empty.
 * ler_arquivo_limitado reads only regular files up to a size limit and tells a missing file apart
 * from a failed read.
 */
#include "platform/bounded_read.h"
#include "runtime/agent_state.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace halvora {
namespace {

using plataforma::LeituraLimitada;
using teste::escrever_arquivo;
using teste::TempHome;

TEST(EstadoAgente, GuardaAsMudancasEMantemChavesDesconhecidas) {
    TempHome home;
    EXPECT_FALSE(carregar_estado_agente().ultima_execucao);
    // An unknown key and a date key holding a number are written straight into the file before the
    // update reads it.
    escrever_arquivo(arquivo_estado(), R"({"futuro": [1, 2], "ultimo_dia_horario2": 7})");
    atualizar_estado_agente([](EstadoAgente& e) {
        EXPECT_FALSE(e.ultimo_dia_horario2);  // a number is not a date: dropped
        e.ultima_execucao = UltimaExecucao{"2026-12-16 08:00:00", "2026-12-16 08:01:10", "sucesso"};
        e.ultimo_dia_horario1 = "2026-12-16";
    });
    const EstadoAgente e = carregar_estado_agente();
    ASSERT_TRUE(e.ultima_execucao);
    EXPECT_EQ(e.ultima_execucao->fim, "2026-12-16 08:01:10");
    EXPECT_EQ(e.ultimo_dia_horario1, "2026-12-16");
    EXPECT_FALSE(e.ultimo_dia_horario2);
    EXPECT_NE(teste::ler_arquivo(arquivo_estado()).find("\"futuro\""), std::string::npos);
}

// Two threads update different keys fifty times each; unless each update reads, changes and writes
// as one step, one thread's write can drop the other's key.
TEST(EstadoAgente, EscritoresConcorrentesNaoPerdemMudancas) {
    TempHome home;
    std::vector<std::thread> ts;
    ts.emplace_back([] {
        for (int i = 0; i < 50; ++i) atualizar_estado_agente([](EstadoAgente& e) { e.ultimo_dia_horario1 = "2026-01-01"; });
    });
    ts.emplace_back([] {
        for (int i = 0; i < 50; ++i) atualizar_estado_agente([](EstadoAgente& e) { e.ultimo_dia_horario2 = "2026-01-02"; });
    });
    for (auto& t : ts) t.join();
    const EstadoAgente e = carregar_estado_agente();
    EXPECT_EQ(e.ultimo_dia_horario1, "2026-01-01");
    EXPECT_EQ(e.ultimo_dia_horario2, "2026-01-02");
}

TEST(EstadoAgente, ArquivoDanificadoValeComoVazio) {
    // Damaged contents: an unclosed object, a top-level array, deeply nested arrays, a last run
    // missing its other fields, and a long run of spaces before an empty object. None may yield a
    // last run or a date.
    const std::string casos[] = {"{", "[]", std::string(100, '[') + std::string(100, ']'),
                                 R"({"ultima_execucao": {"inicio": "x"}})", std::string(70 * 1024, ' ') + "{}"};
    for (const std::string& conteudo : casos) {
        TempHome home;
        escrever_arquivo(arquivo_estado(), conteudo);
        const EstadoAgente e = carregar_estado_agente();
        EXPECT_FALSE(e.ultima_execucao) << conteudo.substr(0, 40);
        EXPECT_FALSE(e.ultimo_dia_horario1);
    }
}

TEST(LeituraLimitada, SoLeArquivoComumDentroDoLimite) {
    TempHome home;
    const std::string fifo = home.caminho("fifo"), pasta = home.caminho("pasta"), grande = home.caminho("grande"),
                      certo = home.caminho("certo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(pasta);
    escrever_arquivo(grande, std::string(1025, 'x'));
    escrever_arquivo(certo, std::string(1024, 'y'));

    const struct {
        std::string caminho;
        LeituraLimitada::Estado estado;
    } casos[] = {{fifo, LeituraLimitada::Estado::falhou},
                 {pasta, LeituraLimitada::Estado::falhou},
                 {grande, LeituraLimitada::Estado::falhou},
                 {home.caminho("nao-existe"), LeituraLimitada::Estado::ausente},
                 {certo, LeituraLimitada::Estado::lido}};
    // The limit is inclusive: 1024 bytes are read and 1025 fail; a FIFO or a folder fails, a
    // missing path is ausente rather than falhou, and an error text is required only for failures.
    for (const auto& c : casos) {
        const LeituraLimitada r = plataforma::ler_arquivo_limitado(c.caminho, 1024);
        EXPECT_EQ(r.estado, c.estado) << c.caminho;
        if (c.estado == LeituraLimitada::Estado::falhou) {
            EXPECT_FALSE(r.erro.empty()) << c.caminho;
        }
    }
    EXPECT_EQ(plataforma::ler_arquivo_limitado(certo, 1024).conteudo, std::string(1024, 'y'));
}

}  // namespace
}  // namespace halvora
