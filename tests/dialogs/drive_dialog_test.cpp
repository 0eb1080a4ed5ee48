// The Drive dialog's test against the fake Drive: the folder answers, or the test fails.
#include "dialogs_fixture.h"

#include "fake_drive.h"
#include "runtime/app_state.h"
#include "test_key.h"
#include "ui/dialogs/dialogs.h"

#include <QLineEdit>

#include <cstdlib>

namespace halvora::teste {
namespace {

const std::string EMAIL = "agente@halvora-teste.iam.gserviceaccount.com";
const std::string PASTA = "pasta-da-equipe";

class TesteDrive : public DialogosTeste {
public:
    // The fake server gets the public PEM of the generated key, and the key file written below
    // names the server's token URI. Credentials and folder queries therefore both go to the fake.
    // setenv with 1 overwrites any API root already set in the process.
    TesteDrive() : chave(gerar_chave_teste()), servidor(chave.publica_pem, EMAIL, "") {
        GDRIVE_DISPONIVEL = true;
        setenv("HALVORA_GDRIVE_API_ROOT", servidor.raiz().c_str(), 1);
        const std::string caminho_chave = home.caminho("chave.json");
        escrever_arquivo(caminho_chave, arquivo_chave_google(chave, EMAIL, "", servidor.token_uri()));
        // Only PASTA exists on the server, so any other id, such as pasta-inexistente, is unknown
        // to it.
        servidor.criar_pasta(PASTA, "Backups");
        Config cfg = config_padrao();
        cfg["gdrive_credentials"] = caminho_chave;
        gravar(cfg);
    }

    // Types the folder id, runs the test and gives the status text.
    QString testar(const QString& folder_id) {
        ui::abrir_config_google_drive();
        ui::DialogoModal* d = dialogo("Configurar Google Drive");
        if (!d) return {};
        filho<QLineEdit>(d, "entry_folder_id")->setText(folder_id);
        clicar(d, "Testar Conexão");
        return resultado_do_teste(d);
    }

    int consultas() const {
        int n = 0;
        // rfind at position 0 is a prefix test: only requests under /drive/v3/files/ are counted,
        // and requests to any other path are not.
        for (const PedidoVisto& p : servidor.pedidos()) n += p.caminho.rfind("/drive/v3/files/", 0) == 0;
        return n;
    }

    ChaveTeste chave;
    FakeDrive servidor;
};

TEST_F(TesteDrive, AFolderThatAnswersPassesTheTest) {
    // The id is surrounded by spaces, yet the test passes with exactly one query while the saved
    // value keeps the spaces. Saving stores the raw text, and only the query sees the trimmed id.
    EXPECT_EQ(testar(" " + QString::fromStdString(PASTA) + " "), "✔ Teste de Conexão OK!");
    EXPECT_EQ(consultas(), 1);
    EXPECT_EQ(arquivo()["gdrive_folder_id"], " " + PASTA + " ") << "salvo como digitado";
    EXPECT_EQ(servidor.violacoes(), std::vector<std::string>{});
}

TEST_F(TesteDrive, BlanksOrAnUnknownFolderFailTheTestAfterSaving) {
    // A blank id fails without any request reaching the server, and the blank text is still saved
    // first.
    EXPECT_EQ(testar("   "), "❌ Falha na Conexão.");
    EXPECT_EQ(arquivo()["gdrive_folder_id"], "   ");
    EXPECT_EQ(consultas(), 0) << "um id vazio não chega ao Drive";
    // Closed and flushed so that the next testar finds the freshly opened dialog rather than this
    // one.
    clicar(dialogo("Configurar Google Drive"), "Fechar");
    processar();

    EXPECT_EQ(testar("pasta-inexistente"), "❌ Falha na Conexão.");
    EXPECT_EQ(arquivo()["gdrive_folder_id"], "pasta-inexistente");
    EXPECT_EQ(consultas(), 1);
}

}  // namespace
}  // namespace halvora::teste
