// The schedule and file-type dialogs, and what every dialog keeps of the record it loaded.
#include "dialogs_fixture.h"

#include "ui/dialogs/dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <utility>
#include <vector>

namespace halvora::teste {
namespace {

using Agendamento = DialogosTeste;

const QString AGENDAMENTO = QStringLiteral("Agendamento do Backup");

// Works like botao for radio buttons: it returns the first exact text match, or records a failure
// and returns null.
QRadioButton* radio(QWidget* d, const QString& texto) {
    for (QRadioButton* r : d->findChildren<QRadioButton*>()) {
        if (r->text() == texto) return r;
    }
    ADD_FAILURE() << "sem o botão de opção " << texto.toStdString();
    return nullptr;
}

TEST_F(Agendamento, WithNoSettingsFileBothDialogsShowTheDefaults) {
    ui::abrir_agendamento();
    QWidget* d = dialogo(AGENDAMENTO);
    ASSERT_NE(d, nullptr);
    // With no file, the dialog shows Diário, weekdays ticked, weekend unticked, and times of 08:00
    // and 12:00.
    EXPECT_TRUE(radio(d, "Diário")->isChecked());
    EXPECT_FALSE(radio(d, "Semanal")->isChecked());
    for (const char* dia : {"dia_seg", "dia_ter", "dia_qua", "dia_qui", "dia_sex"})
        EXPECT_TRUE(filho<QCheckBox>(d, dia)->isChecked()) << dia;
    for (const char* dia : {"dia_sab", "dia_dom"}) EXPECT_FALSE(filho<QCheckBox>(d, dia)->isChecked()) << dia;
    EXPECT_EQ(filho<QCheckBox>(d, "dia_sab")->text(), "Sáb");
    EXPECT_EQ(filho<QLineEdit>(d, "h1")->text(), "08");
    EXPECT_EQ(filho<QLineEdit>(d, "m1")->text(), "00");
    EXPECT_EQ(filho<QLineEdit>(d, "h2")->text(), "12");
    EXPECT_EQ(filho<QLineEdit>(d, "m2")->text(), "00");
    clicar(d, "Fechar");
    processar();

    ui::abrir_tipos_arquivo();
    QWidget* t = dialogo("Tipos de Arquivo");
    ASSERT_NE(t, nullptr);
    std::vector<QString> marcadas;
    for (QCheckBox* c : t->findChildren<QCheckBox*>()) {
        if (c->isChecked()) marcadas.push_back(c->text());
    }
    EXPECT_EQ(marcadas, (std::vector<QString>{"Word (.doc, .docx, ...)", "Excel (.xls, .xlsx, .csv)", "PDF (.pdf)"}));
    // Of the type boxes, only Word, Excel and PDF start ticked, and opening either dialog writes
    // no file.
    EXPECT_FALSE(arquivo_existe()) << "abrir não grava nada";
}

TEST_F(Agendamento, TimesArePaddedToTwoCharactersAfterAnySignAndOtherwiseKeptAsTyped) {
    // Padding adds zeros on the left until the text is two characters long, placed after a leading
    // sign: "-" becomes "-0". "é" becomes "0é" because it is one character. Text of two or more
    // characters is kept unvalidated, so 123, 25, 7a and " 7" are saved as typed.
    const std::vector<std::pair<QString, std::string>> casos{
        {"7", "07"}, {"5", "05"}, {"", "00"}, {"-", "-0"}, {"+", "+0"}, {"123", "123"},
        {"7a", "7a"}, {"25", "25"}, {" 7", " 7"}, {"é", "0é"},
    };
    ui::abrir_agendamento();
    QWidget* d = dialogo(AGENDAMENTO);
    ASSERT_NE(d, nullptr);
    // The same text goes into hour 1 and minute 2, showing that hours and minutes follow one rule.
    for (const auto& [digitado, gravado] : casos) {
        filho<QLineEdit>(d, "h1")->setText(digitado);
        filho<QLineEdit>(d, "m2")->setText(digitado);
        clicar(d, "Salvar");
        EXPECT_EQ(arquivo()["hora1"], gravado) << digitado.toStdString();
        EXPECT_EQ(arquivo()["minuto2"], gravado) << digitado.toStdString();
    }
    EXPECT_EQ(status(dialogo(AGENDAMENTO)), "✔ Configurações Salvas com Sucesso!");
}

TEST_F(Agendamento, AnHourStoredAsANumberIsShownAsItIsAndSavedAsPaddedText) {
    Config cfg = Config::object();
    cfg["hora1"] = 8;
    gravar(cfg);
    ui::abrir_agendamento();
    QWidget* d = dialogo(AGENDAMENTO);
    ASSERT_NE(d, nullptr);
    // A numeric hora1 is shown as "8" unpadded, and the save writes the text "08".
    EXPECT_EQ(filho<QLineEdit>(d, "h1")->text(), "8");
    clicar(d, "Salvar");
    const Config salvo = arquivo();
    EXPECT_EQ(salvo["hora1"], "08");
    // hora1 stays first even though the saved record grows from one key to 34.
    EXPECT_EQ(salvo.begin().key(), "hora1") << "a ordem do arquivo é mantida";
    EXPECT_EQ(salvo.size(), 34u);
}

TEST_F(Agendamento, AnUnknownScheduleTypeSelectsNeitherButtonAndIsKeptUntilOneIsPicked) {
    Config cfg = config_padrao();
    cfg["agendar_tipo"] = "mensal";
    gravar(cfg);
    ui::abrir_agendamento();
    QWidget* d = dialogo(AGENDAMENTO);
    ASSERT_NE(d, nullptr);
    // An unrecognised agendar_tipo leaves both radios unchecked, and saving writes it back
    // unchanged.
    EXPECT_FALSE(radio(d, "Diário")->isChecked());
    EXPECT_FALSE(radio(d, "Semanal")->isChecked());
    clicar(d, "Salvar");
    EXPECT_EQ(arquivo()["agendar_tipo"], "mensal");

    // Only picking a radio replaces the unknown type. Day flags are then saved as integers.
    radio(d, "Semanal")->click();
    filho<QCheckBox>(d, "dia_dom")->setChecked(true);
    filho<QCheckBox>(d, "dia_seg")->setChecked(false);
    clicar(d, "Salvar");
    const Config salvo = arquivo();
    EXPECT_EQ(salvo["agendar_tipo"], "semanal");
    EXPECT_EQ(salvo["dia_dom"], 1);
    EXPECT_EQ(salvo["dia_seg"], 0);
    EXPECT_TRUE(salvo["dia_dom"].is_number_integer());
}

TEST_F(Agendamento, TickingAllTypesLeavesTheOtherBoxesAndSaveStoresTheSevenFlags) {
    ui::abrir_tipos_arquivo();
    QWidget* d = dialogo("Tipos de Arquivo");
    ASSERT_NE(d, nullptr);
    // Select-all leaves the type boxes as they were and enabled. The saved flags are therefore the
    // defaults Word and Excel, PDF toggled off, ZIP toggled on, and selecao_todos 1.
    filho<QCheckBox>(d, "sel_todos")->click();
    filho<QCheckBox>(d, "sel_pdf")->click();
    filho<QCheckBox>(d, "sel_zip")->click();
    EXPECT_TRUE(filho<QCheckBox>(d, "sel_word")->isChecked());
    EXPECT_FALSE(filho<QCheckBox>(d, "sel_imagem")->isChecked());
    EXPECT_TRUE(filho<QCheckBox>(d, "sel_word")->isEnabled());
    clicar(d, "Salvar");
    const Config salvo = arquivo();
    const std::vector<std::pair<const char*, int>> esperado{
        {"selecao_todos", 1}, {"selecao_word", 1},  {"selecao_excel", 1}, {"selecao_pdf", 0},
        {"selecao_imagem", 0}, {"selecao_banco", 0}, {"selecao_zip", 1},
    };
    for (const auto& [chave, valor] : esperado) {
        EXPECT_EQ(salvo[chave], valor) << chave;
        EXPECT_TRUE(salvo[chave].is_number_integer()) << chave;
    }
}

using Registro = DialogosTeste;

// A dialog, its title, and the keys its save is expected to change.
struct Dono {
    void (*abrir)();
    const char* titulo;
    std::vector<std::string> chaves;
};

// Every value differs from its default, and two keys are unknown to the agent.
Config registro_variado() {
    // The unknown key is inserted before the defaults so it sits first, which checks that a save
    // does not move it.
    Config cfg = Config::object();
    cfg["chave_de_outra_versao"] = Config{{"lista", {1, "dois"}}};
    const Config padrao = config_padrao();
    // Copying the defaults sets their order. The assignments below overwrite values in place
    // without reordering, and only the final null key is appended.
    for (const auto& [chave, valor] : padrao.items()) cfg[chave] = valor;
    cfg["modo_agendamento"] = "2";
    cfg["hora1"] = "09";
    cfg["minuto1"] = "15";
    cfg["agendar_tipo"] = "semanal";
    cfg["dia_sab"] = 1;
    cfg["selecao_zip"] = 1;
    cfg["pasta_rede"] = "\\\\servidor\\copias";
    cfg["usuario_rede"] = "ana";
    cfg["senha_rede"] = "s3nh@";
    cfg["local_ativo"] = 1;
    cfg["local_pasta"] = "/dados/cópias";
    cfg["compactar_ativo"] = 1;
    cfg["compactar_senha"] = "zip!";
    cfg["tamanho_max_mb"] = 250;
    cfg["gdrive_ativo"] = 1;
    cfg["gdrive_credentials"] = "/chaves/conta.json";
    cfg["gdrive_folder_id"] = "pasta123";
    cfg["desenvolvedor"] = "Equipe TI";
    cfg["ultima_chave_estranha"] = nullptr;
    return cfg;
}

TEST_F(Registro, SaveChangesOnlyTheDialogsOwnKeysAndKeepsEveryOtherKeyInPlace) {
    // Each list must be exactly the keys that change when every widget of that dialog is changed.
    const std::vector<Dono> donos{
        {ui::abrir_agendamento, "Agendamento do Backup",
         {"agendar_tipo", "dia_seg", "dia_ter", "dia_qua", "dia_qui", "dia_sex", "dia_sab", "dia_dom", "hora1",
          "minuto1", "hora2", "minuto2"}},
        {ui::abrir_tipos_arquivo, "Tipos de Arquivo",
         {"selecao_todos", "selecao_word", "selecao_excel", "selecao_pdf", "selecao_imagem", "selecao_banco",
          "selecao_zip"}},
        {ui::abrir_config_compactacao, "Compactação do Backup (ZIP)", {"compactar_ativo", "compactar_senha"}},
        {ui::abrir_config_rede, "Configurações de Rede", {"pasta_rede", "usuario_rede", "senha_rede"}},
        {ui::abrir_config_local, "Configurações de Backup Local", {"local_ativo", "local_pasta"}},
        {ui::abrir_config_tamanho, "Tamanho Máximo de Arquivo", {"tamanho_max_mb"}},
        {ui::abrir_config_google_drive, "Configurar Google Drive", {"gdrive_ativo", "gdrive_folder_id"}},
    };
    const Config original = registro_variado();
    for (const Dono& dono : donos) {
        SCOPED_TRACE(dono.titulo);
        // The record is rewritten before each dialog so that the previous dialog's save does not
        // carry over.
        gravar(original);
        dono.abrir();
        ui::DialogoModal* d = dialogo(dono.titulo);
        ASSERT_NE(d, nullptr);
        // Every widget the dialog owns is changed, so its keys must change and no others.
        for (QCheckBox* c : d->findChildren<QCheckBox*>()) c->click();
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText("7");
        // Only one unchecked radio is clicked, since clicking a second one in the same group would
        // undo the first choice.
        for (QRadioButton* r : d->findChildren<QRadioButton*>()) {
            if (r->isChecked()) continue;
            r->click();
            break;
        }
        clicar(d, "Salvar");
        ASSERT_EQ(status(d), "✔ Configurações Salvas com Sucesso!");

        const Config salvo = carregar_config();
        // Equal size plus key-by-key order mean no key was added, dropped or moved.
        ASSERT_EQ(salvo.size(), original.size());
        auto o = original.begin();
        for (auto s = salvo.begin(); s != salvo.end(); ++s, ++o) {
            ASSERT_EQ(s.key(), o.key()) << "ordem das chaves";
            const bool dela = std::find(dono.chaves.begin(), dono.chaves.end(), s.key()) != dono.chaves.end();
            // Owned keys must differ from the varied record; every other key must be equal.
            if (dela) EXPECT_NE(s.value(), o.value()) << s.key();
            else EXPECT_EQ(s.value(), o.value()) << s.key();
        }
        // Closed and flushed so that the next dialog opens with this one gone.
        clicar(d, "Fechar");
        processar();
    }
}

}  // namespace
}  // namespace halvora::teste
