// The retention and missed-slot dialog.
#include "dialogs_fixture.h"

#include "runtime/app_state.h"
#include "ui/dialogs/dialogs.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLineEdit>

#include <optional>

namespace halvora::teste {
namespace {

using Retencao = DialogosTeste;
// Used both to find the dialog and to check that it is gone after closing.
const QString TITULO = QStringLiteral("Retenção e Backups Perdidos");

TEST_F(Retencao, ShowsTheDefaultsAndSavesAWholeNumberFromZeroToTenThousand) {
    struct Caso {
        const char* digitado;
        std::optional<long long> gravado;
    };
    // Accepted inputs are whole numbers from 0 to 10000 after trimming, with an optional plus sign
    // and leading zeros; for example, "010" saves 10. Rejected inputs include any minus sign, even
    // on zero, values above 10000, decimals, words, blank text, inner spaces, exponents and a
    // 20-digit number.
    const Caso casos[] = {
        {"-1", {}}, {"-0", {}}, {"10001", {}}, {"2.5", {}}, {"três", {}}, {"", {}}, {"  ", {}}, {"1 0", {}},
        {"1e3", {}}, {"99999999999999999999", {}},
        {"0", 0}, {" 7 ", 7}, {"+3", 3}, {"010", 10}, {"10000", 10000},
    };
    ui::abrir_config_retencao();
    ui::DialogoModal* d = dialogo(TITULO);
    ASSERT_NE(d, nullptr);
    auto* manter = filho<QLineEdit>(d, "entry_manter");
    auto* perdido = filho<QCheckBox>(d, "perdido_var");
    ASSERT_TRUE(manter && perdido);
    EXPECT_EQ(manter->text(), "0");
    EXPECT_FALSE(perdido->isChecked());
    EXPECT_EQ(perdido->text(), "Executar backups perdidos ao iniciar");
    EXPECT_EQ(d->size(), QSize(450, 300));

    // Ticked once before the loop, so every accepted save must store executar_perdido as 1.
    perdido->click();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.digitado);
        // The file is removed before each case, so its existence afterwards shows whether this
        // save wrote it. A rejected input must write nothing.
        remove(CONFIG_FILE.c_str());
        manter->setText(QString::fromUtf8(caso.digitado));
        clicar(d, "Salvar");
        EXPECT_EQ(manter->text(), QString::fromUtf8(caso.digitado)) << "o texto fica para correção";
        const bool aceito = caso.gravado.has_value();
        EXPECT_EQ(status(d), aceito ? "✔ Configurações Salvas com Sucesso!"
                                    : "❌ Erro ao Salvar Configurações. Verifique os campos.");
        EXPECT_EQ(cor_status(d), aceito ? QColor(ui::SUCCESS_COLOR) : QColor(Qt::red));
        ASSERT_EQ(arquivo_existe(), aceito);
        if (!aceito) continue;
        const Config salvo = arquivo();
        EXPECT_EQ(salvo["manter_backups"], Config(*caso.gravado));
        EXPECT_TRUE(salvo["manter_backups"].is_number_integer());
        EXPECT_EQ(salvo["executar_perdido"], 1);
        // A save with no file writes a full record: the defaults with the two edited values,
        // giving the same key count as config_padrao.
        EXPECT_EQ(salvo.size(), config_padrao().size());
    }
}

TEST_F(Retencao, ShowsStoredValuesKeepsOtherKeysAndCloseDiscards) {
    Config cfg = config_padrao();
    cfg["manter_backups"] = 5;
    cfg["executar_perdido"] = 1;
    cfg["hora1"] = "07";
    // The stored record lacks desenvolvedor and carries a key that the defaults do not have.
    cfg.erase("desenvolvedor");
    cfg["chave_de_outra_versao"] = "fica";
    gravar(cfg);
    ui::abrir_config_retencao();
    ui::DialogoModal* d = dialogo(TITULO);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(filho<QLineEdit>(d, "entry_manter")->text(), "5");
    EXPECT_TRUE(filho<QCheckBox>(d, "perdido_var")->isChecked());

    filho<QLineEdit>(d, "entry_manter")->setText("9");
    filho<QCheckBox>(d, "perdido_var")->click();
    // Edits followed by Fechar must leave the file exactly as gravar wrote it.
    clicar(d, "Fechar");
    processar();
    EXPECT_EQ(janela_aberta(TITULO), nullptr);
    // The expected value goes through texto_config and parse so that it matches the record as it
    // reads back from the file.
    EXPECT_EQ(arquivo(), Config::parse(texto_config(cfg))) << "Fechar não grava nada";

    ui::abrir_config_retencao();
    d = dialogo(TITULO);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(filho<QLineEdit>(d, "entry_manter")->text(), "5");
    // Clicking the ticked box turns it off, so 0 is saved, while the untouched count 5 is kept.
    filho<QCheckBox>(d, "perdido_var")->click();
    clicar(d, "Salvar");
    const Config salvo = arquivo();
    EXPECT_EQ(salvo["executar_perdido"], 0);
    EXPECT_EQ(salvo["manter_backups"], 5);
    EXPECT_EQ(salvo["hora1"], "07");
    EXPECT_EQ(salvo["chave_de_outra_versao"], "fica");
    // desenvolvedor, erased above, is added back at the end of the record with its default value.
    EXPECT_EQ(salvo.back(), "Velkaris") << "a chave que faltava volta com o padrão, no fim";
}

TEST_F(Retencao, ValuesOfTheWrongKindAreShownAsTheyAreAndMustBeCorrected) {
    Config cfg = config_padrao();
    cfg["manter_backups"] = "muitos";
    cfg["executar_perdido"] = "sim";
    gravar(cfg);
    ui::abrir_config_retencao();
    ui::DialogoModal* d = dialogo(TITULO);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(filho<QLineEdit>(d, "entry_manter")->text(), "muitos");
    // Text in a flag key is shown unticked. A text count appears verbatim in the field and is
    // rejected on save, leaving the file unchanged.
    EXPECT_FALSE(filho<QCheckBox>(d, "perdido_var")->isChecked()) << "lido como a agenda o lê: desligado";
    clicar(d, "Salvar");
    EXPECT_EQ(status(d), "❌ Erro ao Salvar Configurações. Verifique os campos.");
    EXPECT_EQ(arquivo()["manter_backups"], "muitos");
    // Once the count is corrected, the save succeeds and also writes the unticked flag as the
    // integer 0.
    filho<QLineEdit>(d, "entry_manter")->setText("2");
    clicar(d, "Salvar");
    EXPECT_EQ(arquivo()["manter_backups"], 2);
    EXPECT_EQ(arquivo()["executar_perdido"], 0);
}

}  // namespace
}  // namespace halvora::teste
