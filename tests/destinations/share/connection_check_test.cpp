// The share dialog's connection test against backup runs.
#include "backup/backup_run.h"
#include "destinations/network_share.h"
#include "support/fake_net_control.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "support/agent_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::vector<std::string>>;
using Log = std::vector<std::string>;
using teste::NetFalso;

const char* const IGNORADO = "Teste de rede ignorado: um backup está em andamento.";

class TesteDeConexao : public ::testing::Test {
protected:
    void SetUp() override {
        Config cfg = config_padrao();
        // A real folder: a backup run started here copies into it.
        pasta = home.caminho("rede");
        cfg["pasta_rede"] = pasta;
        cfg["usuario_rede"] = "ana";
        cfg["senha_rede"] = "s3nha";
        teste::escrever_arquivo(CONFIG_FILE, texto_config(cfg));
    }

    std::vector<std::string> queda() const { return {"use", pasta, "/delete", "/y"}; }
    std::vector<std::string> com_credenciais() const { return {"use", pasta, "/user:ana", "s3nha", "/persistent:no"}; }

    long contar(const std::string& linha) const {
        const Log log = home.mensagens_log();
        return std::count(log.begin(), log.end(), linha);
    }

    teste::TempHome home;
    NetFalso net{home};
    std::string pasta;
};

TEST_F(TesteDeConexao, SemBackupConectaEDerrubaLogo) {
    net.responder({"0", "0", "0"});
    EXPECT_TRUE(testar_conexao_rede());
    EXPECT_EQ(net.argumentos(), (Args{queda(), com_credenciais(), queda()}));
    EXPECT_EQ(home.mensagens_log(), (Log{"Conexão autenticada OK.", "Rede desconectada."}));
    EXPECT_FALSE(conexao_rede_ativa);
}

TEST_F(TesteDeConexao, FalhaNaoDerrubaNada) {
    net.responder({"0", "2", "2"});
    EXPECT_FALSE(testar_conexao_rede());
    EXPECT_EQ(net.argumentos().size(), 3u);
    EXPECT_EQ(home.mensagens_log(), Log{"Falha ao conectar à rede."});
}

TEST_F(TesteDeConexao, ComBackupEmAndamentoNaoRodaComandoENaoTiraAConexao) {
    // The pieces of a run that has connected and is copying.
    std::unique_lock execucao(backup_lock);
    backup_em_andamento = true;
    ASSERT_TRUE(conectar_rede());

    EXPECT_FALSE(testar_conexao_rede());
    EXPECT_EQ(net.argumentos().size(), 2u);
    EXPECT_TRUE(conexao_rede_ativa);
    EXPECT_EQ(home.mensagens_log().back(), IGNORADO);

    // The run's own disconnect still finds its connection and drops it.
    desconectar_rede();
    backup_em_andamento = false;
    EXPECT_EQ(net.argumentos(), (Args{queda(), com_credenciais(), queda()}));
    EXPECT_EQ(home.mensagens_log(), (Log{"Conexão autenticada OK.", IGNORADO, "Rede desconectada."}));
}

TEST_F(TesteDeConexao, PedidoDuranteOsComandosDeUmBackupVoltaSemEsperar) {
    net.responder({"0 espera=3000", "0", "0"});
    std::thread execucao(executar_backup);
    ASSERT_TRUE(teste::aguardar([&] { return net.chamadas().size() == 1; }, 10s));

    EXPECT_FALSE(testar_conexao_rede());
    // Still the run's first command: the test neither waited for it nor ran one of its own.
    EXPECT_EQ(net.chamadas().size(), 1u);
    execucao.join();

    EXPECT_EQ(net.argumentos(), (Args{queda(), com_credenciais(), queda()}));
    EXPECT_EQ(contar(IGNORADO), 1);
    EXPECT_EQ(contar("Conexão autenticada OK."), 1);
    EXPECT_EQ(contar("Rede desconectada."), 1);
}

TEST_F(TesteDeConexao, BackupQueComecaDuranteOTesteEsperaEmVezDeSerRecusado) {
    // The test's first command hangs for a moment; the run starts meanwhile.
    net.responder({"0 espera=1000", "0", "0", "0", "0", "0"});
    bool resultado_teste = false;
    std::thread teste_conexao([&] { resultado_teste = testar_conexao_rede(); });
    ASSERT_TRUE(teste::aguardar([&] { return net.chamadas().size() == 1; }, 10s));
    std::thread execucao(executar_backup);
    teste_conexao.join();
    execucao.join();

    EXPECT_TRUE(resultado_teste);
    // The run's connection comes after the test's whole sequence, and its own disconnect
    // drops it.
    EXPECT_EQ(net.argumentos(), (Args{queda(), com_credenciais(), queda(), queda(), com_credenciais(), queda()}));
    EXPECT_EQ(contar("Backup já está rodando, ignorando chamada."), 0);
    EXPECT_EQ(contar(IGNORADO), 0);
    EXPECT_EQ(contar("Conexão autenticada OK."), 2);
    EXPECT_EQ(contar("Rede desconectada."), 2);
    EXPECT_FALSE(conexao_rede_ativa);
}

}  // namespace
}  // namespace halvora
