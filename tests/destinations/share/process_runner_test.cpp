#include "support/agent_process.h"
#include "support/fake_net_control.h"
#include "platform/net_command.h"
#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <filesystem>
#include <unistd.h>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using plataforma::DestinoSaida;
using plataforma::executar_processo;
using plataforma::PedidoProcesso;
using teste::NetFalso;

// Gone, or a zombie whose new parent (init, after its own parent died) has not reaped it
// yet: either way it runs no more.
bool parou(long pid) {
    if (teste::processo_sumiu(pid)) return true;
    const std::string stat = teste::ler_arquivo("/proc/" + std::to_string(pid) + "/stat");
    const size_t fim_do_nome = stat.rfind(')');
    return fim_do_nome != std::string::npos && stat.compare(fim_do_nome, 3, ") Z") == 0;
}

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
    PedidoProcesso p = pedido({"a b"}, DestinoSaida::capturado);
    p.limite_saida = n + 4096;
    const auto r = executar_processo(p);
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

TEST_F(Processo, SaidaAlemDoLimiteEncerraOFilhoComTextoClaro) {
    // On either stream, written at once or while the child keeps running.
    const std::vector<std::string> respostas = {"0 saida=3000", "0 saida=3000 espera=600000"};
    for (const std::string& resposta : respostas) {
        SCOPED_TRACE(resposta);
        net.esquecer();
        net.responder({resposta});
        PedidoProcesso p = pedido({"senha-secreta"}, DestinoSaida::capturado);
        p.limite_saida = 2000;
        try {
            executar_processo(p);
            ADD_FAILURE() << "a saída passou do limite sem falha";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + NetFalso::programa() + "\" escreveu mais de 2000 bytes e foi encerrado");
        }
        const auto chamadas = net.chamadas();
        ASSERT_EQ(chamadas.size(), 1u);
        EXPECT_TRUE(parou(chamadas[0].pid));
    }
    EXPECT_EQ(plataforma::texto_saida_excedida("net", plataforma::LIMITE_PADRAO_SAIDA),
              "\"net\" escreveu mais de 1 MiB e foi encerrado");
}

TEST_F(Processo, FilhoTemSessaoPropriaSemOTerminalDoAgente) {
    net.responder({"0 sessao"});
    const auto r = executar_processo(pedido({}, DestinoSaida::capturado));
    EXPECT_NE(r.saida.find("sessao=1\n"), std::string::npos) << r.saida;
}

TEST_F(Processo, OQueOFilhoDeixouRodandoTerminaComEle) {
    // Past the limit, and at a normal end: nothing the command started outlives it.
    const std::vector<std::pair<std::string, bool>> casos = {{"0 neto=600000 espera=600000", true},
                                                             {"0 neto=600000", false}};
    for (const auto& [resposta, passa_do_limite] : casos) {
        SCOPED_TRACE(resposta);
        net.esquecer();
        net.responder({resposta});
        if (passa_do_limite) {
            EXPECT_THROW(executar_processo(pedido({}, DestinoSaida::nulo, 500ms)), std::runtime_error);
        } else {
            EXPECT_EQ(executar_processo(pedido({}, DestinoSaida::nulo)).status, 0);
        }
        const auto netos = net.netos();
        ASSERT_EQ(netos.size(), 1u);
        // Reaped by init once killed, which may take a moment.
        EXPECT_TRUE(teste::aguardar([&] { return parou(netos[0]); }, 5s));
    }
}

// The agent ended by a signal or by its quit path in the middle of a share command: the
// command, with the password in its arguments, and what it started end with it.
TEST_F(Processo, FimDoAgenteEncerraOComandoEOQueEleIniciou) {
    struct Caso {
        const char* modo;
        int sinal;  // 0: the quit path
    };
    for (const Caso& c : {Caso{"sinal", SIGTERM}, Caso{"sinal", SIGINT}, Caso{"sair", 0}}) {
        SCOPED_TRACE(c.sinal ? strsignal(c.sinal) : "encerrar_processo");
        net.esquecer();
        net.responder({"0 neto=600000 espera=600000"});
        const pid_t vitima = ::fork();
        ASSERT_GE(vitima, 0);
        if (vitima == 0) {
            // A test run in the background may ignore SIGINT; the agent would not.
            ::signal(SIGINT, SIG_DFL);
            ::execl(NET_VICTIM, NET_VICTIM, c.modo, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(teste::aguardar([&] { return net.chamadas().size() == 1 && net.netos().size() == 1; }, 10s));
        if (c.sinal) ::kill(vitima, c.sinal);
        int bruto = 0;
        ASSERT_TRUE(teste::aguardar([&] { return ::waitpid(vitima, &bruto, WNOHANG) == vitima; }, 10s));
        if (c.sinal) {
            EXPECT_TRUE(WIFSIGNALED(bruto) && WTERMSIG(bruto) == c.sinal) << bruto;
        } else {
            EXPECT_TRUE(WIFEXITED(bruto) && WEXITSTATUS(bruto) == 0) << bruto;
        }
        const long net_pid = net.chamadas()[0].pid, neto = net.netos()[0];
        EXPECT_TRUE(teste::aguardar([&] { return parou(net_pid) && parou(neto); }, 5s));
        for (const long pid : {net_pid, neto}) {
            if (!parou(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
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
