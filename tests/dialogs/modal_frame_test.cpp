// The dialog frame: its layout, the four status texts, closing, the input grab; and the
// frame values of every settings dialog.
#include "dialogs_fixture.h"

#include "ui/dialogs/dialogs.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <functional>
#include <vector>

namespace halvora::teste {
namespace {

using Frame = DialogosTeste;

// SUCCESS_COLOR serves both as the green of a successful outcome and as the colour of the empty
// initial status.
const QColor VERDE(ui::SUCCESS_COLOR);
const QColor VERMELHO(Qt::red);

int x_no_rodape(ui::DialogoModal* d, const QString& texto) { return Frame::botao(d, texto)->geometry().x(); }

// A dialog with only a save callback gets two footer buttons with a 10-pixel left margin. Adding a
// test callback gives three buttons with a 30-pixel margin and 20-pixel gaps. The second dialog
// has a null parent and is removed by the fixture's teardown sweep.
TEST_F(Frame, StacksStatusThenButtonsThenTheDialogsWidgetsWithTheButtonMargins) {
    auto* sem_teste = ui::_criar_modal(ui::janela.load(), "Sem teste", "300x200", [] { return true; });
    auto* campo = new QLineEdit(sem_teste);
    sem_teste->adicionar(campo, ui::Posicao::centro);
    auto* com_teste = ui::_criar_modal(nullptr, "Com teste", "450x200", [] { return true; }, [] { return true; });
    // Runs pending layouts so geometry is measured only after the frames have been laid out.
    processar();

    EXPECT_EQ(sem_teste->footer_frame->findChildren<QPushButton*>().size(), 2);
    EXPECT_EQ(x_no_rodape(sem_teste, "Salvar"), 10);
    EXPECT_LT(x_no_rodape(sem_teste, "Salvar"), x_no_rodape(sem_teste, "Fechar"));
    EXPECT_EQ(sem_teste->status_label->text(), QString());
    EXPECT_EQ(cor_status(sem_teste), VERDE);
    EXPECT_EQ(sem_teste->status_label->geometry().top(), 10);
    // The status label sits at top 10, with more than 15 pixels before the footer, and content
    // added at centro sits at least 15 pixels below the footer. The vertical order is status,
    // buttons, content.
    EXPECT_LT(sem_teste->status_label->geometry().bottom(), sem_teste->footer_frame->geometry().top() - 15);
    EXPECT_EQ(sem_teste->footer_frame->width(), 300);
    EXPECT_GE(campo->geometry().top(), sem_teste->footer_frame->geometry().bottom() + 15);

    ASSERT_EQ(com_teste->footer_frame->findChildren<QPushButton*>().size(), 3);
    const QRect testar = botao(com_teste, "Testar Conexão")->geometry();
    const QRect salvar = botao(com_teste, "Salvar")->geometry();
    const QRect fechar = botao(com_teste, "Fechar")->geometry();
    EXPECT_EQ(testar.x(), 30);
    EXPECT_EQ(salvar.x() - (testar.x() + testar.width()), 20);
    EXPECT_EQ(fechar.x() - (salvar.x() + salvar.width()), 20);

    EXPECT_EQ(sem_teste->size(), QSize(300, 200));
    // Equal minimum and maximum sizes mean the "300x200" string sets a size the user cannot
    // change.
    EXPECT_EQ(sem_teste->minimumSize(), sem_teste->maximumSize());
}

TEST_F(Frame, EachOutcomeReplacesTextAndColourTogether) {
    std::vector<bool> respostas{false, true};
    std::size_t salvou = 0, testou = 0;
    // Each callback reads the next answer from respostas and advances its own counter. The first
    // click of each button gets false and the second gets true, and both counters reaching 2 shows
    // each click ran its callback exactly once.
    auto* d = ui::_criar_modal(
        ui::janela.load(), "Frame", "400x300", [&] { return respostas[salvou++]; },
        [&] { return respostas[testou++]; });

    clicar(d, "Salvar");
    EXPECT_EQ(status(d), "❌ Erro ao Salvar Configurações. Verifique os campos.");
    EXPECT_EQ(cor_status(d), VERMELHO);
    clicar(d, "Salvar");
    EXPECT_EQ(status(d), "✔ Configurações Salvas com Sucesso!");
    EXPECT_EQ(cor_status(d), VERDE);
    clicar(d, "Testar Conexão");
    // The connection test completes asynchronously, so resultado_do_teste waits for the
    // in-progress text to be replaced.
    EXPECT_EQ(resultado_do_teste(d), "❌ Falha na Conexão.");
    EXPECT_EQ(cor_status(d), VERMELHO);
    clicar(d, "Testar Conexão");
    EXPECT_EQ(resultado_do_teste(d), "✔ Teste de Conexão OK!");
    EXPECT_EQ(cor_status(d), VERDE);
    EXPECT_EQ(salvou, 2u);
    EXPECT_EQ(testou, 2u);
    EXPECT_TRUE(d->isVisible()) << "nenhuma ação fecha o diálogo";
}

TEST_F(Frame, FecharAndTheTitleBarCloseDestroyTheDialogWithoutSaving) {
    int salvou = 0;
    // The save callback counts its calls. salvou staying 0 shows that neither way of closing saves
    // anything.
    QPointer<ui::DialogoModal> por_botao = ui::_criar_modal(ui::janela.load(), "A", "400x300", [&] { return ++salvou > 0; });
    clicar(por_botao, "Fechar");
    processar();
    EXPECT_TRUE(por_botao.isNull());

    QPointer<ui::DialogoModal> pela_barra = ui::_criar_modal(ui::janela.load(), "B", "400x300", [&] { return ++salvou > 0; });
    // close() delivers the same close event as the title bar's close button.
    pela_barra->close();
    processar();
    EXPECT_TRUE(pela_barra.isNull());
    EXPECT_EQ(salvou, 0);
}

// While a window holds the grab, a click on the main window's menu opens nothing; once it is
// closed, the same click opens the menu.
void confere_grab(DialogosTeste& t, const std::function<void()>& abrir, const QString& titulo) {
    // The window must be exposed before clicks reach it. The click point is the centre of the
    // menu's title in the bar, mapped into main-window coordinates because the click is sent to
    // its QWindow.
    t.principal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.principal.get()));
    QMenuBar* barra = t.principal->menuBar();
    const QPoint no_menu = barra->mapTo(t.principal.get(), barra->actionGeometry(t.menu->menuAction()).center());

    abrir();
    QWidget* aberta = DialogosTeste::janela_aberta(titulo);
    ASSERT_NE(aberta, nullptr);
    EXPECT_EQ(aberta->windowModality(), Qt::WindowModal);
    // While the dialog is open, this click must not pop up the menu.
    QTest::mouseClick(t.principal->windowHandle(), Qt::LeftButton, {}, no_menu);
    DialogosTeste::processar();
    EXPECT_FALSE(t.menu->isVisible()) << titulo.toStdString();

    DialogosTeste::clicar(aberta, "Fechar");
    DialogosTeste::processar();
    EXPECT_EQ(DialogosTeste::janela_aberta(titulo), nullptr);
    // The same click after closing must open the menu, which shows that the earlier block came
    // from the dialog.
    QTest::mouseClick(t.principal->windowHandle(), Qt::LeftButton, {}, no_menu);
    DialogosTeste::processar();
    EXPECT_TRUE(t.menu->isVisible()) << titulo.toStdString();
    // Hidden so the open menu does not carry into the next test.
    t.menu->hide();
}

TEST_F(Frame, ASettingsDialogBlocksTheMainWindowsMenusUntilClosed) {
    confere_grab(*this, ui::abrir_config_rede, "Configurações de Rede");
}

TEST_F(Frame, TheAboutWindowBlocksTheMainWindowsMenusUntilClosed) {
    confere_grab(*this, ui::sobre, "Sobre o Sistema – Halvora Backup Agend");
}

struct Dialogo {
    void (*abrir)();
    const char* titulo;
    QSize tamanho;
    bool com_teste;
    const char* cabecalho;  // empty when the dialog has none
};

// Only the network and Google Drive dialogs have the test button. The network and file-size
// dialogs have no heading.
const Dialogo DIALOGOS[] = {
    {ui::abrir_agendamento, "Agendamento do Backup", {450, 550}, false, "Tipo de Agendamento"},
    {ui::abrir_tipos_arquivo, "Tipos de Arquivo", {480, 420}, false, "Selecione os tipos de arquivo para o backup:"},
    {ui::abrir_config_compactacao, "Compactação do Backup (ZIP)", {450, 300}, false, "Configurações de Compactação"},
    {ui::abrir_config_rede, "Configurações de Rede", {400, 350}, true, ""},
    {ui::abrir_config_local, "Configurações de Backup Local", {420, 300}, false, "Backup Local"},
    {ui::abrir_config_tamanho, "Tamanho Máximo de Arquivo", {350, 250}, false, ""},
    {ui::abrir_config_google_drive, "Configurar Google Drive", {450, 420}, true, "Configurações do Google Drive"},
};

// Every dialog: its frame values, its heading, and every widget inside its fixed size.
TEST_F(Frame, EveryDialogHasItsFrameValuesAndFitsItsFixedSize) {
    for (const Dialogo& esperado : DIALOGOS) {
        SCOPED_TRACE(esperado.titulo);
        esperado.abrir();
        processar();
        ui::DialogoModal* d = dialogo(esperado.titulo);
        ASSERT_NE(d, nullptr);
        // Each dialog must be a child of the fixture window published as ui::janela.
        EXPECT_EQ(d->parentWidget(), principal.get()) << "transiente para a janela principal";
        EXPECT_EQ(d->windowModality(), Qt::WindowModal);
        EXPECT_EQ(d->size(), esperado.tamanho);
        EXPECT_EQ(d->minimumSize(), esperado.tamanho);
        EXPECT_EQ(d->maximumSize(), esperado.tamanho);
        EXPECT_EQ(d->palette().color(QPalette::Window), QColor(ui::LIGHT_BG));
        EXPECT_EQ(d->footer_frame->findChildren<QPushButton*>().size(), esperado.com_teste ? 3 : 2);

        bool achou_cabecalho = false;
        for (QLabel* l : d->findChildren<QLabel*>()) {
            // An empty heading skips every label, so achou_cabecalho stays false, which the check
            // after the loop requires for such dialogs.
            if (*esperado.cabecalho == '\0' || l->text() != QString::fromUtf8(esperado.cabecalho)) continue;
            achou_cabecalho = true;
            EXPECT_EQ(l->font().pixelSize(), 18);
            EXPECT_TRUE(l->font().bold());
            EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(ui::PRIMARY_COLOR));
            // Headings must sit below the footer, matching the status, buttons, content order.
            EXPECT_GT(l->geometry().top(), d->footer_frame->geometry().bottom()) << "abaixo dos botões";
        }
        EXPECT_EQ(achou_cabecalho, *esperado.cabecalho != '\0');

        // Each visible child that is not itself a window is mapped into dialog coordinates and
        // must lie wholly inside the dialog's rect.
        for (QWidget* w : d->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow()) continue;
            const QRect dentro(w->mapTo(d, QPoint(0, 0)), w->size());
            EXPECT_TRUE(d->rect().contains(dentro))
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " em "
                << dentro.x() << "," << dentro.y() << " " << dentro.width() << "x" << dentro.height();
        }
        // No text is cut off: each label and button got the room its text needs.
        for (QWidget* w : d->findChildren<QWidget*>()) {
            const auto* l = qobject_cast<QLabel*>(w);
            if (!w->isVisible() || !(l || qobject_cast<QAbstractButton*>(w))) continue;
            // Word-wrapped labels need enough height at their current width. Other labels and
            // buttons need at least their size-hint width. For example, a button whose hint is 90
            // wide but which got only 80 fails.
            const bool cabe = l && l->wordWrap() ? l->heightForWidth(l->width()) <= l->height()
                                                 : w->sizeHint().width() <= w->width();
            EXPECT_TRUE(cabe) << "texto cortado: " << (l ? l->text() : qobject_cast<QAbstractButton*>(w)->text()).toStdString();
        }
        // Closed and flushed so that each row starts with no dialog of its own still open.
        clicar(d, "Fechar");
        processar();
    }
}

}  // namespace
}  // namespace halvora::teste
