// The share commands under Windows: the fake net.exe takes the place of the system's, and
// records the argument vector its C runtime parsed from the command line CreateProcessW got.
#include "destinations/network_share.h"
#include "platform/net_command.h"
#include "platform/process_runner.h"
#include "platform/wide.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/utf8_path.h"
#include "support/ambiente_win.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace halvora {
namespace {

using Chamadas = std::vector<std::vector<std::string>>;

// Wine's per-user DLL override key; "native,builtin" makes Wine load the net.exe file in the
// system folder before its own.
constexpr const wchar_t* WINE_DLLS = L"Software\\Wine\\DllOverrides";

// Argument vector of the drop call, expected before each connect and on disconnect.
std::vector<std::string> queda(const std::string& pasta) { return {"use", pasta, "/delete", "/y"}; }

class RedeWin : public ::testing::Test {
protected:
    // The real net.exe is renamed aside and the fake is copied in its place; TearDown deletes the
    // fake and moves the original back, so a test that fails midway still restores it.
    void SetUp() override {
        perfil.preparar_agente();
        net = plataforma::largo(plataforma::programa_net());
        guardado = net + L".halvora-original";
        ASSERT_TRUE(MoveFileExW(net.c_str(), guardado.c_str(), MOVEFILE_REPLACE_EXISTING));
        // HALVORA_FAKE_NET is a string literal joined to "\\" at compile time.
        const std::string falso = teste::pasta_do_teste() + "\\" HALVORA_FAKE_NET;
        ASSERT_TRUE(CopyFileW(plataforma::largo(falso).c_str(), net.c_str(), FALSE));
        // Wine runs its own built-in net.exe whatever file lies in the system folder, unless
        // told to load the file.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, WINE_DLLS, L"net.exe", REG_SZ, L"native,builtin",
                                  sizeof L"native,builtin"),
                  ERROR_SUCCESS);
        // Every start of the fake appends one JSON list to this file, so its lines are the calls
        // in order.
        registro = perfil.raiz() + "\\chamadas do net.jsonl";
        teste::definir_variavel("HALVORA_NET_REGISTRO", registro);
    }

    void TearDown() override {
        DeleteFileW(net.c_str());
        MoveFileExW(guardado.c_str(), net.c_str(), MOVEFILE_REPLACE_EXISTING);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, WINE_DLLS, L"net.exe");
    }

    void configurar(const std::string& pasta, const std::string& usuario, const std::string& senha) {
        Config cfg = config_padrao();
        cfg["pasta_rede"] = pasta;
        cfg["usuario_rede"] = usuario;
        cfg["senha_rede"] = senha;
        salvar_config(cfg);
    }

    // One argument vector per line of the record; if the file is missing, ler_arquivo yields an
    // empty string and the list is empty.
    Chamadas chamadas() const {
        Chamadas out;
        std::istringstream in(teste::ler_arquivo(registro));
        std::string linha;
        while (std::getline(in, linha)) out.push_back(nlohmann::json::parse(linha).get<std::vector<std::string>>());
        return out;
    }

    // Starts a case afresh within one test.
    void recomecar() {
        // Clearing the record, the log and the connection flag lets each case compare its calls
        // and messages from zero.
        std::filesystem::remove(caminho(registro));
        std::filesystem::remove(caminho(LOG_FILE));
        conexao_rede_ativa = false;
    }

    teste::PerfilTemporario perfil;
    std::wstring net, guardado;
    std::string registro;
};

// Folders, users and passwords with spaces, quotes, tabs, trailing backslashes, an empty user and
// a blank folder must each reach net as exactly one argument. The expected order is drop, then use
// with /user: and the password and /persistent:no, then drop on disconnect.
TEST_F(RedeWin, CadaValorChegaAoNetComoUmArgumento) {
    struct Caso {
        std::string pasta, usuario, senha;
    };
    const std::vector<Caso> casos = {
        {"\\\\servidor\\Pasta Compartilhada\\Cópias", "DOMÍNIO\\João Silva", "p@ss \"entre aspas\" fim\\"},
        {"\\\\srv\\dados com espaço\\", "ana", "a\\\\\"b\\\\"},
        {"\\\\srv\\d", "", "\"\t'\\"},
        {"  ", "x y", "só\\\\"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pasta + " | " + c.usuario + " | " + c.senha);
        recomecar();
        configurar(c.pasta, c.usuario, c.senha);
        ASSERT_TRUE(conectar_rede()) << perfil.mensagens_log().back();
        desconectar_rede();
        const Chamadas esperado = {
            queda(c.pasta),
            {"use", c.pasta, "/user:" + c.usuario, c.senha, "/persistent:no"},
            queda(c.pasta),
        };
        EXPECT_EQ(chamadas(), esperado);
        EXPECT_EQ(perfil.mensagens_log(),
                  (std::vector<std::string>{"Configuração salva com sucesso.", "Conexão autenticada OK.",
                                            "Rede desconectada."}));
    }
}

// With net always exiting 2: after the drop comes use with /user:ana and no password argument for
// the empty password, then use with no user at all. Both fail, so one failure line is logged and
// the flag stays false.
TEST_F(RedeWin, StatusDeSaidaDoNetDecideAConexao) {
    const std::string pasta = "\\\\srv\\Backups Gerais";
    configurar(pasta, "ana", "");
    recomecar();
    teste::definir_variavel("HALVORA_NET_STATUS", "2");
    EXPECT_FALSE(conectar_rede());
    EXPECT_EQ(chamadas(), (Chamadas{queda(pasta), {"use", pasta, "/user:ana", "/persistent:no"},
                                    {"use", pasta, "/persistent:no"}}));
    EXPECT_EQ(perfil.mensagens_log(), std::vector<std::string>{"Falha ao conectar à rede."});
    EXPECT_FALSE(conexao_rede_ativa);
}

// Each net start writes 1 MiB to both of its streams, far past a pipe's buffer. The file standing
// in for the agent's streams is still empty after connect, so that output was discarded or
// captured. After disconnect it holds 2 MiB, so the drop's output reached the agent.
TEST_F(RedeWin, SaidasVaoAoNuloAoAgenteOuSaoCapturadasSemTravar) {
    configurar("\\\\srv\\x", "ana", "s");
    recomecar();
    // The agent's own streams, as the dropped connection sees them, go to a file here.
    const std::wstring arquivo = plataforma::largo(perfil.raiz() + "\\saida do agente.txt");
    // bInheritHandle is TRUE so that a child process can inherit the handle.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileW(arquivo.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const HANDLE saida = GetStdHandle(STD_OUTPUT_HANDLE), erros = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, h);
    SetStdHandle(STD_ERROR_HANDLE, h);
    // Far more than a pipe holds, on both streams.
    constexpr size_t BLOCO = 1 << 20;
    teste::definir_variavel("HALVORA_NET_SAIDA", std::to_string(BLOCO));

    const bool conectado = conectar_rede();
    LARGE_INTEGER depois_conectar{}, depois_desconectar{};
    GetFileSizeEx(h, &depois_conectar);
    desconectar_rede();
    GetFileSizeEx(h, &depois_desconectar);
    SetStdHandle(STD_OUTPUT_HANDLE, saida);
    SetStdHandle(STD_ERROR_HANDLE, erros);
    CloseHandle(h);

    EXPECT_TRUE(conectado);
    EXPECT_EQ(chamadas().size(), 3u);
    EXPECT_EQ(depois_conectar.QuadPart, 0) << "a saída do drop ou da conexão chegou ao agente";
    EXPECT_EQ(depois_desconectar.QuadPart, static_cast<LONGLONG>(2 * BLOCO));
}

// The command runs in a job object: past the time limit it is ended with everything it
// started, and so is what it leaves running when it ends by itself.
TEST_F(RedeWin, ComandoEOQueEleIniciouTerminamJuntos) {
    const std::string arquivo_neto = perfil.raiz() + "\\neto.txt";
    teste::definir_variavel("HALVORA_NET_NETO", arquivo_neto);
    // In the first pass net sleeps ten minutes against a 3 s limit and executar_processo throws;
    // in the second it ends at once with status 0. Either way the grandchild whose id it wrote
    // must be gone within ten seconds.
    for (const bool passa_do_limite : {true, false}) {
        SCOPED_TRACE(passa_do_limite ? "passa do limite" : "termina sozinho");
        std::filesystem::remove(caminho(arquivo_neto));
        teste::definir_variavel("HALVORA_NET_ESPERA", passa_do_limite ? "600000" : "0");
        const plataforma::PedidoProcesso pedido{plataforma::programa_net(), {"use"}, plataforma::DestinoSaida::nulo,
                                                std::chrono::milliseconds(passa_do_limite ? 3000 : 60000)};
        if (passa_do_limite) {
            EXPECT_THROW(plataforma::executar_processo(pedido), std::runtime_error);
        } else {
            EXPECT_EQ(plataforma::executar_processo(pedido).status, 0);
        }
        const std::string id = teste::ler_arquivo(arquivo_neto);
        ASSERT_FALSE(id.empty());
        // A null handle means no process with that id could be opened, which the check accepts as
        // ended.
        const HANDLE neto = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(id)));
        if (neto) {
            EXPECT_EQ(WaitForSingleObject(neto, 10000), WAIT_OBJECT_0) << "o neto continua rodando";
            CloseHandle(neto);
        }
    }
    // Removed so that later tests neither start a grandchild nor sleep.
    teste::remover_variavel("HALVORA_NET_NETO");
    teste::remover_variavel("HALVORA_NET_ESPERA");
}

// With net.exe deleted the start fails; exactly one error line is logged, and it must not contain
// the password.
TEST_F(RedeWin, NetQueNaoIniciaEhRelatadoSemASenha) {
    configurar("\\\\srv\\x", "ana", "segredo-do-teste");
    recomecar();
    ASSERT_TRUE(DeleteFileW(net.c_str()));
    EXPECT_FALSE(conectar_rede());
    const auto msgs = perfil.mensagens_log();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].rfind("Erro na conexão de rede: ", 0), 0u) << msgs[0];
    EXPECT_EQ(msgs[0].find("segredo-do-teste"), std::string::npos);
    EXPECT_FALSE(conexao_rede_ativa);
}

}  // namespace
}  // namespace halvora
