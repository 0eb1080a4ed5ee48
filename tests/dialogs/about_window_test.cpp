// The About window.
#include "dialogs_fixture.h"

#include "runtime/app_state.h"
#include "ui/dialogs/dialogs.h"
#include "ui/theme.h"

#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace halvora::teste {
namespace {

using Sobre = DialogosTeste;

// Window title that `janela_aberta` looks up.
const QString TITULO = QStringLiteral("Sobre o Sistema – Halvora Backup Agend");

// Expected box text with the config folder and the developer inserted. The asterisks stay in the
// plain text as written.
QString texto_esperado(const QString& desenvolvedor) {
    return QStringLiteral(
               "Halvora Backup Agend é um sistema desenvolvido para automatizar o processo de backup de arquivos "
               "importantes da estação de trabalho, garantindo segurança e integridade dos dados.\n"
               "\n"
               "O sistema permite:\n"
               "• Realizar backups automáticos agendados\n"
               "• Selecionar tipos específicos de arquivos\n"
               "• Configurar rede, Google Drive e diretório local\n"
               "• **Configurações e Logs salvos em:**\n"
               "  ") +
           QString::fromStdString(APPDATA_DIR) +
           QStringLiteral("\n\nDesenvolvido por:\n") + desenvolvedor +
           QStringLiteral("\nTelefone para contato: (11) 0000-0000\n"
                          "\n"
                          "Em caso de dúvidas, suporte ou melhorias, entre em contato pelo número acima.");
}

// The text box is found by its object name.
QTextEdit* caixa_texto(QWidget* w) { return filho<QTextEdit>(w, "texto_sobre"); }

// The developer is changed in the config between the two openings, so the text must be built at
// each opening.
TEST_F(Sobre, ShowsTheFourteenLinesWithTheDeveloperReadAtEachOpening) {
    ui::sobre();
    QWidget* w = janela_aberta(TITULO);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(caixa_texto(w)->toPlainText(), texto_esperado("Velkaris"));
    // Thirteen line breaks make fourteen lines.
    EXPECT_EQ(caixa_texto(w)->toPlainText().count('\n'), 13);
    clicar(w, "Fechar");
    // Events are processed so the closed window is gone before the next lookup.
    processar();
    EXPECT_EQ(janela_aberta(TITULO), nullptr);

    Config cfg = config_padrao();
    cfg["desenvolvedor"] = "Equipe de Suporte Ágil";
    gravar(cfg);
    ui::sobre();
    w = janela_aberta(TITULO);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(caixa_texto(w)->toPlainText(), texto_esperado("Equipe de Suporte Ágil"));
}

// Equal minimum and maximum sizes keep the window from being resized.
TEST_F(Sobre, IsAFixedModalWindowOfItsOwnWithAReadOnlyTextBox) {
    ui::sobre();
    QWidget* w = janela_aberta(TITULO);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), principal.get());
    // Modal to the main window only, so the tray icon keeps its menu.
    EXPECT_EQ(w->windowModality(), Qt::WindowModal);
    EXPECT_EQ(w->size(), QSize(520, 480));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());

    QTextEdit* t = caixa_texto(w);
    EXPECT_EQ(t->size(), QSize(480, 300));
    EXPECT_TRUE(t->isReadOnly());
    const QString antes = t->toPlainText();
    t->setFocus();
    // Typing, Backspace and Delete all leave the text as it was, so the box takes no edits.
    QTest::keyClicks(t, "xyz");
    QTest::keyClick(t, Qt::Key_Backspace);
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(t->toPlainText(), antes);

    bool achou = false;
    // The title label is found by its text; `achou` fails the test if no such label exists.
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->text() != "Halvora Backup Agend") continue;
        achou = true;
        EXPECT_EQ(l->font().pixelSize(), 24);
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(ui::PRIMARY_COLOR));
    }
    EXPECT_TRUE(achou);
}

}  // namespace
}  // namespace halvora::teste
