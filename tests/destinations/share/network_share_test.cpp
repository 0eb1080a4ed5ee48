/*
 * Tests `conectar_rede` and `desconectar_rede` against the fake `net`, which records each call's
 * arguments and pid and answers with scripted statuses taken in order. Each test gets a temporary
 * home and the fake. `configurar` writes the share, user and password into the config file.
 * `recomecar` clears the recorded calls and the log and sets the global `conexao_rede_ativa` flag
 * before a case. By the expected calls, a connect that reaches `net` first drops any mapping of
 * the folder, then tries with credentials, then without them if that failed. The log line tells
 * which attempt succeeded.
 */
#include "destinations/network_share.h"
#include "destinations/share_command_limit.h"
#include "support/fake_net_control.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::vector<std::string>>;
using Log = std::vector<std::string>;
using teste::NetFalso;

// Argument list that drops a mapping of the folder: the first call of a connect that runs `net`,
// and the only call a disconnect makes.
std::vector<std::string> queda(const std::string& pasta) { return {"use", pasta, "/delete", "/y"}; }

class Rede : public ::testing::Test {
protected:
    // Starts from the default config, so most tests give only the folder and get "ana" and
    // "s3nha".
    void configurar(const std::string& pasta, const std::string& usuario = "ana", const std::string& senha = "s3nha") {
        Config cfg = config_padrao();
        cfg["pasta_rede"] = pasta;
        cfg["usuario_rede"] = usuario;
        cfg["senha_rede"] = senha;
        // A password without the protection marker is read as it stands.
        teste::escrever_arquivo(CONFIG_FILE, texto_config(cfg));
    }

    // Starts a case afresh within one test.
    void recomecar(bool flag) {
        net.esquecer();
        std::filesystem::remove(LOG_FILE);
        // Cases set the flag both ways, so they can tell a connect that changed it from one that
        // left it alone.
        conexao_rede_ativa = flag;
    }

    teste::TempHome home;
    // Declared after `home`: members are built in declaration order, so the fake is built on a
    // home that already exists.
    NetFalso net{home};
};

// One case: the config values, the statuses the fake returns call by call, the exact argument
// lists expected, and the single log line.
struct CasoArgumentos {
    const char* nome;
    std::string pasta, usuario, senha;
    std::vector<std::string> respostas;
    Args chamadas;
    std::string linha_log;
};

// User and password each arrive as one argv element, untouched by spaces or quotes. An empty user
// still gives "/user:", and an empty password adds no element. Trace for "senha vazia": the drop
// returns 0, the credentials attempt returns 2, and the bare attempt returns 0, which logs
// "Conexão sem credenciais OK.".
TEST_F(Rede, ArgumentosDeCadaComandoElementoPorElemento) {
    const std::string p = "\\\\srv\\pasta com espaço";
    const std::vector<CasoArgumentos> casos = {
        {"espaços e aspas em tudo", p, "Jo \"ão\" d'Ávila", "se nha \"x\" 'y' \\", {"0", "0"},
         {queda(p), {"use", p, "/user:Jo \"ão\" d'Ávila", "se nha \"x\" 'y' \\", "/persistent:no"}},
         "Conexão autenticada OK."},
        {"senha vazia não dá argumento", p, "ana", "", {"0", "2", "0"},
         {queda(p), {"use", p, "/user:ana", "/persistent:no"}, {"use", p, "/persistent:no"}},
         "Conexão sem credenciais OK."},
        {"usuário vazio", p, "", "s3nha", {"0", "2", "0"},
         {queda(p), {"use", p, "/user:", "s3nha", "/persistent:no"}, {"use", p, "/persistent:no"}},
         "Conexão sem credenciais OK."},
        {"pasta só de brancos não é vazia", "   ", "ana", "s3nha", {"0", "0"},
         {queda("   "), {"use", "   ", "/user:ana", "s3nha", "/persistent:no"}},
         "Conexão autenticada OK."},
        {"queda inicial que falha não interrompe", p, "ana", "s3nha", {"2", "0"},
         {queda(p), {"use", p, "/user:ana", "s3nha", "/persistent:no"}},
         "Conexão autenticada OK."},
    };
    for (const CasoArgumentos& c : casos) {
        SCOPED_TRACE(c.nome);
        // The flag starts false, so the final check shows that the successful connect set it.
        recomecar(false);
        configurar(c.pasta, c.usuario, c.senha);
        net.responder(c.respostas);
        EXPECT_TRUE(conectar_rede());
        EXPECT_EQ(net.argumentos(), c.chamadas);
        EXPECT_EQ(home.mensagens_log(), Log{c.linha_log});
        EXPECT_TRUE(conexao_rede_ativa);
    }
}

// Three failures, each run from both flag values: no folder (no call), every attempt failing, and
// `net` missing from PATH.
TEST_F(Rede, ConexaoQueNaoAconteceDeixaAFlagComoEstava) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);

        recomecar(flag);
        configurar("");
        EXPECT_FALSE(conectar_rede());
        EXPECT_TRUE(net.chamadas().empty());
        EXPECT_EQ(home.mensagens_log(), Log{"Nenhuma pasta de rede configurada."});
        EXPECT_EQ(conexao_rede_ativa, flag);

        recomecar(flag);
        configurar("\\\\srv\\dados");
        // The drop succeeds, the credentials attempt returns 2 and the bare attempt returns 1, so
        // the connect gives up after exactly three calls.
        net.responder({"0", "2", "1"});
        EXPECT_FALSE(conectar_rede());
        EXPECT_EQ(net.argumentos().size(), 3u);
        EXPECT_EQ(home.mensagens_log(), Log{"Falha ao conectar à rede."});
        EXPECT_EQ(conexao_rede_ativa, flag);

        recomecar(flag);
        // The temporary home holds no `net`. PATH is restored at once so the later cases reach the
        // fake again.
        setenv("PATH", home.raiz().c_str(), 1);
        EXPECT_FALSE(conectar_rede());
        setenv("PATH", NetFalso::pasta().c_str(), 1);
        EXPECT_TRUE(net.chamadas().empty());
        EXPECT_EQ(home.mensagens_log(),
                  Log{"Erro na conexão de rede: o programa \"net\" não foi encontrado no PATH"});
        EXPECT_EQ(conexao_rede_ativa, flag);
    }
}

// Each case hangs a different call: the drop, the credentials attempt, or the bare attempt after
// credentials failed. Equal call and response counts show nothing ran after the hung call.
TEST_F(Rede, ComandoTravadoEhEncerradoPeloLimiteEOsSeguintesNaoRodam) {
    definir_limite_comando_rede(300ms);
    configurar("\\\\srv\\dados");
    const std::string erro =
        "Erro na conexão de rede: \"" + NetFalso::programa() + "\" não terminou em 300 ms e foi encerrado";
    // Ten minutes: a command the limit failed to end would outlast the test's own limit.
    const std::vector<std::vector<std::string>> casos = {
        {"0 espera=600000"},
        {"0", "0 espera=600000"},
        {"0", "2", "0 espera=600000"},
    };
    for (const auto& respostas : casos) {
        SCOPED_TRACE(respostas.size());
        recomecar(false);
        net.responder(respostas);
        EXPECT_FALSE(conectar_rede());
        const auto chamadas = net.chamadas();
        ASSERT_EQ(chamadas.size(), respostas.size());
        // The hung command's process is gone, not just abandoned.
        EXPECT_TRUE(teste::processo_sumiu(chamadas.back().pid));
        EXPECT_EQ(home.mensagens_log(), Log{erro});
        EXPECT_FALSE(conexao_rede_ativa);
    }
}

// Disconnecting before any connect does nothing. After one connect, only the first disconnect
// drops the mapping, so exactly three calls and one "Rede desconectada." line appear.
TEST_F(Rede, DesconectarSoDerrubaOQueEsteAgenteConectou) {
    configurar("\\\\srv\\dados");
    desconectar_rede();
    EXPECT_TRUE(net.chamadas().empty());
    EXPECT_TRUE(home.mensagens_log().empty());

    ASSERT_TRUE(conectar_rede());
    desconectar_rede();
    desconectar_rede();
    EXPECT_EQ(net.argumentos(), (Args{queda("\\\\srv\\dados"),
                                      {"use", "\\\\srv\\dados", "/user:ana", "s3nha", "/persistent:no"},
                                      queda("\\\\srv\\dados")}));
    EXPECT_EQ(home.mensagens_log(), (Log{"Conexão autenticada OK.", "Rede desconectada."}));
    EXPECT_FALSE(conexao_rede_ativa);
}

// The drop names the folder in the current config, not the one that was connected.
TEST_F(Rede, DesconectarDepoisDeTrocarAPastaNomeiaANova) {
    configurar("\\\\srv\\antiga");
    ASSERT_TRUE(conectar_rede());
    configurar("\\\\srv\\nova pasta");
    desconectar_rede();
    EXPECT_EQ(net.argumentos().back(), queda("\\\\srv\\nova pasta"));
    EXPECT_EQ(home.mensagens_log().back(), "Rede desconectada.");
    EXPECT_FALSE(conexao_rede_ativa);
}

// Each case starts with the flag set. A nonzero status still logs the disconnect, while a hung
// command or a missing `net` logs nothing, yet every case clears the flag.
TEST_F(Rede, DesconexaoQueFalhaAindaLimpaAFlag) {
    definir_limite_comando_rede(300ms);
    configurar("\\\\srv\\dados");
    struct Caso {
        const char* nome;
        std::string resposta, path;
        Log log;
    };
    const std::vector<Caso> casos = {
        {"status diferente de zero", "2", NetFalso::pasta(), {"Rede desconectada."}},
        {"comando travado", "0 espera=600000", NetFalso::pasta(), {}},
        {"net fora do PATH", "0", home.raiz(), {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        recomecar(true);
        net.responder({c.resposta});
        setenv("PATH", c.path.c_str(), 1);
        desconectar_rede();
        setenv("PATH", NetFalso::pasta().c_str(), 1);
        EXPECT_EQ(home.mensagens_log(), c.log);
        EXPECT_FALSE(conexao_rede_ativa);
        // Every `net` started by the disconnect is gone, the hung one included.
        for (const auto& chamada : net.chamadas()) EXPECT_TRUE(teste::processo_sumiu(chamada.pid));
    }
}

TEST_F(Rede, SenhaNuncaChegaAoLogNemAosFluxosDoAgente) {
    const std::string senha = "Segredo Único 42";
    configurar("\\\\srv\\dados", "ana", senha);
    definir_limite_comando_rede(300ms);
    net.responder({"0", "2", "0",                 // connect: with credentials fails, without succeeds
                   "0",                           // disconnect, its output not redirected
                   "0", "0 espera=600000"});      // connect ended by the time limit
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(conectar_rede());
    desconectar_rede();
    EXPECT_FALSE(conectar_rede());
    const std::string saida = testing::internal::GetCapturedStdout();
    const std::string erros = testing::internal::GetCapturedStderr();

    // The fake did get the password, and printed it.
    const auto chamadas = net.chamadas();
    // Six calls: three from the first connect, one disconnect, and two from the connect cut short.
    ASSERT_EQ(chamadas.size(), 6u);
    // Index 3 is the password element, right after "/user:ana".
    EXPECT_EQ(chamadas[1].args.at(3), senha);
    EXPECT_EQ(chamadas[5].args.at(3), senha);

    const std::string log = teste::ler_arquivo(LOG_FILE);
    // The password is searched for in stdout, stderr and the log file alike.
    for (const std::string* texto : {&saida, &erros, &log}) EXPECT_EQ(texto->find(senha), std::string::npos);
    // Only the disconnect's own output reaches the agent's streams; no command's reaches the log.
    EXPECT_NE(saida.find(chamadas[3].linha), std::string::npos);
    EXPECT_EQ(erros, "erro: " + chamadas[3].linha);
    EXPECT_EQ(home.mensagens_log(),
              (Log{"Conexão sem credenciais OK.", "Rede desconectada.",
                   "Erro na conexão de rede: \"" + NetFalso::programa() + "\" não terminou em 300 ms e foi encerrado"}));
}

}  // namespace
}  // namespace halvora
