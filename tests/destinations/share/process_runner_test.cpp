#include "support/fake_net_control.h"
#include "platform/net_command.h"
#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using plataforma::DestinoSaida;
using plataforma::executar_processo;
using plataforma::PedidoProcesso;
using teste::NetFalso;

class Processo : public ::testing::Test {
protected:
    PedidoProcesso pedido(std::vector<std::string> args, DestinoSaida saida,
                          std::chrono::milliseconds limite = 20s) const {
        return {NetFalso::programa(), std::move(args), saida, limite};
    }

    teste::TempHome home;
    NetFalso net{home};
};

TEST_F(Processo, CadaElementoChegaComoUmArgumentoSemInterpretador) {
    const std::vector<std::string> args = {
        "use", "", " ", "\\\\srv\\pasta com espaço\\", "/user:Jo \"ão\" d'Ávila", "se nha \"x\" 'y' \\",
        "$HOME", "*", "; touch injetado | cat", "`id` $(id)", "linha\nnova", "\t"};
    executar_processo(pedido(args, DestinoSaida::nulo));
    EXPECT_EQ(net.argumentos(), std::vector<std::vector<std::string>>{args});
    EXPECT_FALSE(std::filesystem::exists("injetado"));
}

TEST_F(Processo, DevolveOStatusDeSaidaDeCadaChamada) {
    net.responder({"0", "1", "2", "255"});
    for (const int esperado : {0, 1, 2, 255}) {
        EXPECT_EQ(executar_processo(pedido({}, DestinoSaida::capturado)).status, esperado);
    }
}

TEST_F(Processo, CapturaSaidaEErrosSeparadosSemTravarComFilhoFalante) {
    // Far more than a pipe holds, on both streams, error output first.
    const size_t n = 4 << 20;
    net.responder({"3 saida=" + std::to_string(n)});
    const auto r = executar_processo(pedido({"a b"}, DestinoSaida::capturado));
    EXPECT_EQ(r.status, 3);
    const std::string linha = net.chamadas().at(0).linha;
    EXPECT_TRUE(r.saida == linha + std::string(n, 'o')) << r.saida.size();
    EXPECT_TRUE(r.erros == "erro: " + linha + std::string(n, 'e')) << r.erros.size();
}

TEST_F(Processo, SaidaNulaSomeEHerdadaVaiAosFluxosDoAgente) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto nula = executar_processo(pedido({"nula"}, DestinoSaida::nulo));
    const auto herdada = executar_processo(pedido({"herdada"}, DestinoSaida::herdado));
    const std::string saida = testing::internal::GetCapturedStdout();
    const std::string erros = testing::internal::GetCapturedStderr();
    const auto chamadas = net.chamadas();
    ASSERT_EQ(chamadas.size(), 2u);
    EXPECT_EQ(saida, chamadas[1].linha);
    EXPECT_EQ(erros, "erro: " + chamadas[1].linha);
    EXPECT_TRUE(nula.saida.empty() && nula.erros.empty() && herdada.saida.empty() && herdada.erros.empty());
}

TEST_F(Processo, EntradaPadraoEhODispositivoNulo) {
    // The test's own input becomes a pipe that never ends: a child that inherited it and
    // waited for input (a credentials prompt) would never finish.
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const int original = ::dup(0);
    ::dup2(tubo[0], 0);
    net.responder({"0 ler"});
    std::string saida;
    EXPECT_NO_THROW(saida = executar_processo(pedido({}, DestinoSaida::capturado, 5s)).saida);
    ::dup2(original, 0);
    EXPECT_NE(saida.find("lidos=0\n"), std::string::npos) << saida;
}

TEST_F(Processo, DescritoresAbertosDoAgenteNaoChegamAoFilho) {
    // Opened without close-on-exec, as a careless library would.
    const int fd = ::open(home.raiz().c_str(), O_RDONLY);
    ASSERT_GE(fd, 3);
    net.responder({"0 fds"});
    const auto r = executar_processo(pedido({}, DestinoSaida::capturado));
    EXPECT_NE(r.saida.find("fds=\n"), std::string::npos) << r.saida;
    ::close(fd);
}

TEST_F(Processo, ProgramaQueNaoIniciaEhErroLegivelSemOsArgumentos) {
    teste::escrever_arquivo(home.caminho("sem-permissao/net"), "#!/bin/sh\n");
    const std::vector<std::pair<std::string, int>> casos = {
        {home.caminho("nao-existe/net"), ENOENT},
        {home.raiz(), EACCES},                    // a folder where the program should be
        {home.caminho("sem-permissao/net"), EACCES},  // not executable
        {"halvora-programa-inexistente", ENOENT},  // a bare name missing from PATH
    };
    for (const auto& [programa, erro] : casos) {
        try {
            executar_processo({programa, {"senha-secreta"}, DestinoSaida::capturado, 5s});
            ADD_FAILURE() << programa << " iniciou";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "não foi possível iniciar \"" + programa + "\": " + std::strerror(erro));
        }
    }
    EXPECT_TRUE(net.chamadas().empty());
}

TEST_F(Processo, FilhoQuePassaDoLimiteEhMortoERecolhido) {
    // Ten minutes: were the child not killed, the test would outlast its own time limit.
    for (const DestinoSaida saida : {DestinoSaida::nulo, DestinoSaida::capturado, DestinoSaida::herdado}) {
        net.esquecer();
        net.responder({"0 espera=600000"});
        try {
            executar_processo(pedido({"senha-secreta"}, saida, 300ms));
            ADD_FAILURE() << "terminou dentro do limite";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + NetFalso::programa() + "\" não terminou em 300 ms e foi encerrado");
        }
        const auto chamadas = net.chamadas();
        ASSERT_EQ(chamadas.size(), 1u);
        EXPECT_TRUE(teste::processo_sumiu(chamadas[0].pid));
    }
}

TEST(ProgramaNet, PrimeiroExecutavelNoPath) {
    teste::TempHome home;
    // Folders on PATH that hold no usable `net`: none, a folder by that name, a file that
    // cannot be run.
    std::filesystem::create_directories(home.caminho("vazia"));
    std::filesystem::create_directories(home.caminho("pasta/net"));
    teste::escrever_arquivo(home.caminho("sem-permissao/net"), "#!/bin/sh\n");
    const std::string sem_net =
        home.caminho("vazia") + ":" + home.caminho("pasta") + ":" + home.caminho("sem-permissao");

    setenv("PATH", (sem_net + ":" + NetFalso::pasta()).c_str(), 1);
    EXPECT_EQ(plataforma::programa_net(), NetFalso::programa());

    setenv("PATH", sem_net.c_str(), 1);
    try {
        plataforma::programa_net();
        ADD_FAILURE() << "encontrou net";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "o programa \"net\" não foi encontrado no PATH");
    }
}

}  // namespace
}  // namespace halvora
