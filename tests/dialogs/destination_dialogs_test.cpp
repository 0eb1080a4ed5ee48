// The compaction, share, local folder, size and Drive dialogs.
#include "dialogs_fixture.h"

#include "runtime/app_state.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/folder_picker.h"
#include "ui/theme.h"

#include "support/agent_process.h"
#include "support/fake_net_control.h"

#include <QCheckBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QLineEdit>

#include <algorithm>
#include <optional>
#include <vector>

namespace halvora::teste {
namespace {

using Destinos = DialogosTeste;

// One star per character, not per byte: "çé" shows two, "abc123" six, "nova senha" ten.
TEST_F(Destinos, PasswordsAreMaskedWithOneStarPerCharacterAndSavedForTheStoreToProtect) {
    Config cfg = config_padrao();
    cfg["compactar_senha"] = "abc123";
    cfg["senha_rede"] = "çé";
    cfg["usuario_rede"] = "maria";
    gravar(cfg);

    ui::abrir_config_compactacao();
    QWidget* zip = dialogo("Compactação do Backup (ZIP)");
    ASSERT_NE(zip, nullptr);
    auto* senha_zip = filho<QLineEdit>(zip, "entry_senha");
    EXPECT_EQ(senha_zip->displayText(), "******");
    senha_zip->setText("nova senha");
    EXPECT_EQ(senha_zip->displayText(), "**********");
    clicar(zip, "Salvar");
    clicar(zip, "Fechar");
    processar();

    ui::abrir_config_rede();
    QWidget* rede = dialogo("Configurações de Rede");
    ASSERT_NE(rede, nullptr);
    EXPECT_EQ(filho<QLineEdit>(rede, "entry_senha")->displayText(), "**");
    EXPECT_EQ(filho<QLineEdit>(rede, "entry_user")->displayText(), "maria");
    EXPECT_EQ(filho<QLineEdit>(rede, "entry_pasta")->echoMode(), QLineEdit::Normal);

    // The loaded config gives back the password in clear, while the file on disk does not contain
    // it.
    EXPECT_EQ(carregar_config()["compactar_senha"], "nova senha");
    EXPECT_EQ(ler_arquivo(CONFIG_FILE).find("nova senha"), std::string::npos) << "nunca em claro no arquivo";
}

// The typed folder is never saved. With no saved folder the connect stops at "Nenhuma pasta de
// rede configurada." and no config file appears.
TEST_F(Destinos, TheShareTestTriesOnlyWhatWasSavedAndSavesNothing) {
    ui::abrir_config_rede();
    ui::DialogoModal* d = dialogo("Configurações de Rede");
    ASSERT_NE(d, nullptr);
    filho<QLineEdit>(d, "entry_pasta")->setText("\\\\servidor\\nao-salva");
    clicar(d, "Testar Conexão");
    EXPECT_EQ(resultado_do_teste(d), "❌ Falha na Conexão.");
    EXPECT_EQ(cor_status(d), QColor(Qt::red));
    EXPECT_FALSE(arquivo_existe());
    const auto linhas = home.mensagens_log();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Nenhuma pasta de rede configurada."), linhas.end());
}

// The share test runs on a worker thread: while the slow `net` answers, the interface thread
// keeps running its timers, the dialog shows that it is testing and takes no input, and the
// result arrives afterwards.
// The share dialog over a saved share whose three `net` calls each take `espera`.
ui::DialogoModal* rede_lenta(DialogosTeste& t, const NetFalso& net, const std::string& espera) {
    const std::string resposta = " espera=" + espera;
    // The drop succeeds and both attempts return 2, so the test fails after three calls, each
    // lasting `espera` ms.
    net.responder({"0" + resposta, "2" + resposta, "2" + resposta});
    Config cfg = config_padrao();
    cfg["pasta_rede"] = "\\\\servidor\\lento";
    t.gravar(cfg);
    ui::abrir_config_rede();
    return DialogosTeste::dialogo("Configurações de Rede");
}

// Three calls of 700 ms keep `net` busy for over two seconds while a 20 ms timer counts ticks on
// the interface thread.
TEST_F(Destinos, TheShareTestLeavesTheInterfaceThreadFree) {
    NetFalso net(home);
    ui::DialogoModal* d = rede_lenta(*this, net, "700");
    ASSERT_NE(d, nullptr);
    int batidas = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] { ++batidas; });
    relogio.start(20);

    clicar(d, "Testar Conexão");
    // Checked right after the click: the click returned before the result, and the dialog is
    // locked meanwhile.
    EXPECT_EQ(status(d), "⏳ Testando conexão...");
    EXPECT_FALSE(botao(d, "Salvar")->isEnabled());
    EXPECT_FALSE(filho<QLineEdit>(d, "entry_pasta")->isEnabled());
    EXPECT_EQ(resultado_do_teste(d), "❌ Falha na Conexão.");
    EXPECT_GE(batidas, 30) << "the interface thread stood still during the test";
    EXPECT_TRUE(botao(d, "Salvar")->isEnabled());
    EXPECT_TRUE(filho<QLineEdit>(d, "entry_pasta")->isEnabled());
    EXPECT_EQ(net.chamadas().size(), 3u);
}

// Closed while its test runs: the late result is dropped, and nothing else breaks.
TEST_F(Destinos, AShareTestOutlivingItsDialogIsDropped) {
    NetFalso net(home);
    // `QPointer` becomes null when the dialog is deleted, which shows closing destroyed it.
    QPointer<ui::DialogoModal> d = rede_lenta(*this, net, "300");
    ASSERT_NE(d, nullptr);
    clicar(d, "Testar Conexão");
    d->close();
    processar();
    EXPECT_TRUE(d.isNull());
    const auto falhou = [&] {
        const auto l = home.mensagens_log();
        return std::find(l.begin(), l.end(), "Falha ao conectar à rede.") != l.end();
    };
    // The worker's result comes from the log line, since no dialog is left to show it.
    ASSERT_TRUE(aguardar(falhou, std::chrono::seconds(10)));
    QTest::qWait(100);  // the result's posted task runs and finds no dialog
    EXPECT_EQ(janela_aberta("Configurações de Rede"), nullptr);
    // A new dialog starts clean.
    ui::abrir_config_rede();
    ui::DialogoModal* novo = dialogo("Configurações de Rede");
    ASSERT_NE(novo, nullptr);
    EXPECT_EQ(status(novo), "");
}

TEST_F(Destinos, TheLocalFolderIsTrimmedAndThePickerStartsAtTheEntryAndCanBeCancelled) {
    std::vector<QString> inicios;
    std::optional<QString> resposta;
    // Records each start folder and returns an empty string while `resposta` is unset, which the
    // dialog treats as a cancel.
    ui::substituir_seletor_pasta([&](QWidget*, const QString& inicio) {
        inicios.push_back(inicio);
        return resposta.value_or(QString());
    });

    ui::abrir_config_local();
    QWidget* d = dialogo("Configurações de Backup Local");
    ASSERT_NE(d, nullptr);
    auto* pasta = filho<QLineEdit>(d, "entry_pasta");
    EXPECT_EQ(pasta->text().toStdString(), juntar_caminho(home.raiz(), "BackupLocal"));
    EXPECT_FALSE(filho<QCheckBox>(d, "ativo_var")->isChecked());

    pasta->setText("/inicio");
    clicar(d, "Selecionar Pasta");  // cancelled
    EXPECT_EQ(pasta->text(), "/inicio");
    resposta = home.caminho("escolhida").c_str();
    clicar(d, "Selecionar Pasta");
    // The chosen path is shown with native separators.
    EXPECT_EQ(pasta->text(), QDir::toNativeSeparators(*resposta));
    EXPECT_EQ(inicios, (std::vector<QString>{"/inicio", "/inicio"}));
    EXPECT_FALSE(arquivo_existe()) << "a escolha só vale depois de Salvar";

    filho<QCheckBox>(d, "ativo_var")->click();
    // Leading tab and spaces and trailing spaces are trimmed before saving.
    pasta->setText(" \t/dados/cópias locais  ");
    clicar(d, "Salvar");
    EXPECT_EQ(arquivo()["local_pasta"], "/dados/cópias locais");
    EXPECT_EQ(arquivo()["local_ativo"], 1);
    // Blanks save as an empty folder, not as spaces.
    pasta->setText("   ");
    clicar(d, "Salvar");
    EXPECT_EQ(arquivo()["local_pasta"], "");
    // Restores the real picker, since this lambda holds references to locals that die with the
    // test.
    ui::substituir_seletor_pasta({});
}

// 8796093022207 × 1048576 = 2^63 − 1048576, which fits a signed 64-bit byte count. One more gives
// exactly 2^63, one past the largest value.
TEST_F(Destinos, TheSizeMustBeAWholeNumberAboveZeroThatFitsInBytes) {
    struct Caso {
        const char* digitado;
        std::optional<long long> gravado;
    };
    const Caso casos[] = {
        {"0", {}}, {"-5", {}}, {"1.5", {}}, {"dez", {}}, {"", {}}, {"   ", {}}, {"-0", {}}, {"+ 5", {}}, {"5 0", {}},
        {"1e3", {}}, {"٣", {}}, {"8796093022208", {}}, {"99999999999999999999999", {}},
        {" 50 ", 50}, {"+20", 20}, {"007", 7}, {"8796093022207", 8796093022207LL},
    };
    ui::abrir_config_tamanho();
    ui::DialogoModal* d = dialogo("Tamanho Máximo de Arquivo");
    ASSERT_NE(d, nullptr);
    auto* tam = filho<QLineEdit>(d, "entry_tam");
    EXPECT_EQ(tam->text(), "100");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.digitado);
        // The file is removed each time, so its existence shows whether this case saved.
        remove(CONFIG_FILE.c_str());
        tam->setText(QString::fromUtf8(caso.digitado));
        clicar(d, "Salvar");
        EXPECT_EQ(tam->text(), QString::fromUtf8(caso.digitado)) << "o texto fica para correção";
        if (!caso.gravado) {
            EXPECT_FALSE(arquivo_existe());
            EXPECT_EQ(status(d), "❌ Erro ao Salvar Configurações. Verifique os campos.");
            EXPECT_EQ(cor_status(d), QColor(Qt::red));
            continue;
        }
        const Config salvo = arquivo();
        // Saved as a JSON integer, not as text.
        EXPECT_TRUE(salvo["tamanho_max_mb"].is_number_integer());
        EXPECT_EQ(salvo["tamanho_max_mb"], *caso.gravado);
        EXPECT_EQ(status(d), "✔ Configurações Salvas com Sucesso!");
        EXPECT_EQ(cor_status(d), QColor(ui::SUCCESS_COLOR));
    }
}

// With the client unavailable, the checkbox and the folder id, kept untrimmed, are saved before
// the test fails. The save is the only log line.
TEST_F(Destinos, TheDriveTestSavesFirstAndFailsWithoutTheClient) {
    GDRIVE_DISPONIVEL = false;
    ui::abrir_config_google_drive();
    ui::DialogoModal* d = dialogo("Configurar Google Drive");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(filho<QLabel>(d, "label_credenciais")->text().toStdString(),
              "Local: " + juntar_caminho(APPDATA_DIR, "service_account.json"));
    filho<QCheckBox>(d, "ativo_var")->click();
    filho<QLineEdit>(d, "entry_folder_id")->setText("  pasta  ");
    clicar(d, "Testar Conexão");
    EXPECT_EQ(resultado_do_teste(d), "❌ Falha na Conexão.");
    EXPECT_EQ(cor_status(d), QColor(Qt::red));
    EXPECT_EQ(arquivo()["gdrive_folder_id"], "  pasta  ");
    EXPECT_EQ(arquivo()["gdrive_ativo"], 1);
    EXPECT_EQ(home.mensagens_log(), std::vector<std::string>{"Configuração salva com sucesso."});
}

// Even with the client available, the save happens and logs first, before the failed test.
TEST_F(Destinos, TheDriveTestFailsWhenNoServiceCanBeBuiltAfterSaving) {
    GDRIVE_DISPONIVEL = true;
    ui::abrir_config_google_drive();
    ui::DialogoModal* d = dialogo("Configurar Google Drive");
    ASSERT_NE(d, nullptr);
    filho<QLineEdit>(d, "entry_folder_id")->setText("pasta-que-existe");
    clicar(d, "Testar Conexão");
    EXPECT_EQ(resultado_do_teste(d), "❌ Falha na Conexão.");
    EXPECT_EQ(arquivo()["gdrive_folder_id"], "pasta-que-existe");
    EXPECT_EQ(home.mensagens_log().front(), "Configuração salva com sucesso.");
}

}  // namespace
}  // namespace halvora::teste
