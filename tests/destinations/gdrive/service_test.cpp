// Building the Drive service: the checks before it, the key file, the sign-in, the look-up.
#include "destinations/gdrive.h"
#include "drive_fixture.h"
#include "runtime/app_state.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace halvora::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string NAO_CONFIGURADO = "Google Drive ativo, mas 'gdrive_folder_id' não configurado.";
const std::string INDISPONIVEL = "Google Drive não disponível: bibliotecas não instaladas.";
const std::string SEM_CREDENCIAL = "Arquivo de credencial do Google Drive não encontrado: ";
const std::string ERRO_SERVICO = "Erro ao criar serviço Google Drive: ";

TEST_F(DriveTest, UploadDesligadoNaoLogaNemConstroiServico) {
    cfg["gdrive_ativo"] = 0;
    cfg["gdrive_folder_id"] = "";  // would log if it were looked at
    enviar_pasta_para_gdrive(arquivo("run/a.txt", "a"), cfg);
    cfg.erase("gdrive_ativo");
    enviar_pasta_para_gdrive(home.caminho("run"), cfg);
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_THAT(servidor.pedidos(), IsEmpty());
}

// The checks run in the order: uploading on, folder id, client available, key file present;
// the first that fails gives its one line and nothing reaches the server.
TEST_F(DriveTest, VerificacoesNaOrdemCertaComUmaLinhaCada) {
    struct Caso {
        std::string descricao;
        bool disponivel;
        std::function<void(Config&)> ajustar;
        std::string linha;
    };
    const std::string ausente = home.caminho("nada/service_account.json");
    const std::vector<Caso> casos = {
        {"id só de brancos", true, [](Config& c) { c["gdrive_folder_id"] = " \t "; }, NAO_CONFIGURADO},
        {"sem a chave do id", true, [](Config& c) { c.erase("gdrive_folder_id"); }, NAO_CONFIGURADO},
        {"id vazio e sem cliente", false, [](Config& c) { c["gdrive_folder_id"] = ""; }, NAO_CONFIGURADO},
        {"sem cliente", false, [](Config&) {}, INDISPONIVEL},
        {"sem cliente e credencial inexistente", false, [&](Config& c) { c["gdrive_credentials"] = ausente; },
         INDISPONIVEL},
        {"credencial vazia", true, [](Config& c) { c["gdrive_credentials"] = ""; }, SEM_CREDENCIAL},
        {"credencial de brancos", true, [](Config& c) { c["gdrive_credentials"] = "   "; }, SEM_CREDENCIAL},
        {"sem a chave da credencial", true, [](Config& c) { c.erase("gdrive_credentials"); }, SEM_CREDENCIAL},
        {"credencial inexistente, aparada", true, [&](Config& c) { c["gdrive_credentials"] = "  " + ausente + "\t"; },
         SEM_CREDENCIAL + ausente},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        limpar_log();
        GDRIVE_DISPONIVEL = caso.disponivel;
        Config c = cfg;
        caso.ajustar(c);
        enviar_pasta_para_gdrive(arquivo("run/a.txt", "a"), c);
        EXPECT_THAT(log(), ElementsAre(caso.linha));
    }
    EXPECT_THAT(servidor.pedidos(), IsEmpty());
}

// A key that cannot sign in gives one line naming the step that failed, and no Drive request.
TEST_F(DriveTest, ChaveQueNaoServeDaUmaLinhaDeErro) {
    struct Caso {
        std::string descricao;
        std::function<void()> preparar;
        std::string trecho;
    };
    const std::string chave_boa = arquivo_chave_google(chave, EMAIL_CONTA, ID_CHAVE, servidor.token_uri());
    const auto chave_com = [&](const std::function<void(nlohmann::ordered_json&)>& mudar) {
        return [&, mudar] {
            auto j = nlohmann::ordered_json::parse(chave_boa);
            mudar(j);
            escrever_arquivo(caminho_chave, j.dump(2));
        };
    };
    const std::vector<Caso> casos = {
        {"pasta no caminho",
         [&] {
             std::filesystem::remove(caminho_chave);
             std::filesystem::create_directories(caminho_chave);
         },
         "o caminho do arquivo de credencial é uma pasta"},
        {"não é JSON", [&] { escrever_arquivo(caminho_chave, "-----BEGIN PRIVATE KEY-----\nMIIE"); },
         "não é um JSON válido"},
        // /dev/zero once ended in std::bad_alloc and a FIFO blocked the run for good.
        {"/dev/zero no lugar",
         [&] {
             std::filesystem::remove(caminho_chave);
             std::filesystem::create_symlink("/dev/zero", caminho_chave);
         },
         "não foi possível ler o arquivo de credencial: não é um arquivo comum"},
        {"FIFO no lugar",
         [&] {
             std::filesystem::remove(caminho_chave);
             ASSERT_EQ(::mkfifo(caminho_chave.c_str(), 0600), 0);
         },
         "não foi possível ler o arquivo de credencial: não é um arquivo comum"},
        {"maior que 64 KiB", [&] { escrever_arquivo(caminho_chave, std::string(65537, ' ')); },
         "não foi possível ler o arquivo de credencial: arquivo maior que 65536 bytes"},
        {"aninhamento profundo", [&] { escrever_arquivo(caminho_chave, std::string(30000, '[')); },
         "não é um JSON válido"},
        {"chave de usuário", chave_com([](auto& j) { j["type"] = "authorized_user"; }), "conta de serviço"},
        {"sem client_email", chave_com([](auto& j) { j.erase("client_email"); }), "'client_email'"},
        {"chave privada estragada",
         chave_com([](auto& j) { j["private_key"] = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"; }),
         "chave privada"},
        {"chave de outra conta",
         chave_com([](auto& j) { j["private_key"] = gerar_chave_teste().privada_pem; }),
         "falha ao obter o token de acesso: HTTP 400 invalid_grant: Invalid JWT Signature."},
        {"token_uri sem TLS fora do computador",
         chave_com([](auto& j) { j["token_uri"] = "http://oauth2.example.com/token"; }),
         "endereço recusado: http://oauth2.example.com/token"},
        {"raiz da API sem TLS fora do computador",
         [] { setenv("HALVORA_GDRIVE_API_ROOT", "http://192.168.0.10:8080", 1); },
         "endereço recusado: http://192.168.0.10:8080"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        limpar_log();
        std::filesystem::remove_all(caminho_chave);
        escrever_arquivo(caminho_chave, chave_boa);
        caso.preparar();
        EXPECT_FALSE(obter_servico_gdrive(cfg));
        EXPECT_THAT(log(), ElementsAre(AllOf(StartsWith(ERRO_SERVICO), HasSubstr(caso.trecho))));
    }
    for (const PedidoVisto& p : servidor.pedidos()) EXPECT_EQ(p.caminho, "/token");
}

TEST_F(DriveTest, ServidorFora) {
    servidor.parar();
    EXPECT_FALSE(obter_servico_gdrive(cfg));
    EXPECT_THAT(log(), ElementsAre(AllOf(StartsWith(ERRO_SERVICO + "falha ao obter o token de acesso: "),
                                         HasSubstr("127.0.0.1"))));
}

// A hand-edited value that is not text ends a backup run's guarded section; the dialog's
// check only logs it.
TEST_F(DriveTest, ValorQueNaoETextoInterrompeOEnvio) {
    for (const Config& valor : {Config(123), Config(nullptr), Config::array({PASTA_RAIZ})}) {
        SCOPED_TRACE(valor.dump());
        Config c = cfg;
        c["gdrive_folder_id"] = valor;
        EXPECT_THROW(enviar_pasta_para_gdrive(home.caminho("run"), c), std::runtime_error);
        c = cfg;
        c["gdrive_credentials"] = valor;
        EXPECT_THROW(enviar_pasta_para_gdrive(home.caminho("run"), c), std::runtime_error);
    }
    limpar_log();
    Config c = cfg;
    c["gdrive_credentials"] = 5;
    EXPECT_FALSE(obter_servico_gdrive(c));
    EXPECT_THAT(log(), ElementsAre(ERRO_SERVICO + "o valor de 'gdrive_credentials' nas configurações não é um texto"));
    EXPECT_THAT(servidor.pedidos(), IsEmpty());
}

TEST_F(DriveTest, ConsultaDaPastaDoDialogo) {
    servidor.criar_pasta("id com/barra e espaço", "Outra");
    const ServicoDrivePtr servico = obter_servico_gdrive(cfg);
    ASSERT_TRUE(servico);
    EXPECT_TRUE(consultar_pasta_no_drive(*servico, PASTA_RAIZ));
    EXPECT_TRUE(consultar_pasta_no_drive(*servico, "id com/barra e espaço"));
    EXPECT_FALSE(consultar_pasta_no_drive(*servico, "nao-existe"));
    EXPECT_THAT(log(), IsEmpty());

    const std::vector<PedidoVisto> pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 4u);
    EXPECT_EQ(pedidos[0].caminho, "/token");
    EXPECT_EQ(pedidos[1].metodo, "GET");
    EXPECT_EQ(pedidos[1].caminho, "/drive/v3/files/" + PASTA_RAIZ);
    EXPECT_EQ(pedidos[2].caminho, "/drive/v3/files/id com/barra e espaço");
    const std::map<std::string, std::string> consulta{{"fields", "id, name"}, {"supportsAllDrives", "true"}};
    EXPECT_EQ(pedidos[1].consulta, consulta);
    // One connection for all the requests of one handle.
    for (const PedidoVisto& p : pedidos) EXPECT_EQ(p.porta_cliente, pedidos[0].porta_cliente);
}

// The token lives one hour; one close to its end is replaced before the next request.
TEST_F(DriveTest, TokenPertoDeExpirarERenovado) {
    arquivo("run/a.txt", "a");
    arquivo("run/b.txt", "b");
    enviar_pasta_para_gdrive(home.caminho("run"), cfg);
    EXPECT_EQ(servidor.tokens_emitidos().size(), 1u);

    servidor.validade_token(60);
    enviar_pasta_para_gdrive(home.caminho("run"), cfg);
    // The sign-in, then one fresh token before each of the three requests.
    EXPECT_EQ(servidor.tokens_emitidos().size(), 1u + 4u);
    EXPECT_EQ(arquivos_enviados().size(), 4u);
}

}  // namespace
}  // namespace halvora::teste
