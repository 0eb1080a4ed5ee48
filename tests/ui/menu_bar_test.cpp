/*
 * Tests the main window's menu bar. The fixture builds the window in its constructor, reporting a
 * notification area, and menu finds a top-level menu by its title. One test checks the four
 * titles, the entries of each in order with their one separator, and that no entry has a shortcut,
 * a check mark, a disabled state or a submenu. The others trigger entries: "Executar Agora" must
 * run a backup like the button, and the last settings entry must open the retention dialog as a
 * modal child of the window.
 */
#include "ui/main_window.h"
#include "ui/status_label.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

namespace halvora::ui {
namespace {

class BarraDeMenus : public teste::TesteInterface {
protected:
    BarraDeMenus() : janela_(construir_janela([] { return true; })) {}
    QMenu* menu(const QString& titulo) {
        for (QAction* a : janela_->menuBar()->actions())
            if (a->text() == titulo) return a->menu();
        return nullptr;
    }
    JanelaPrincipal* janela_;
};

TEST_F(BarraDeMenus, QuatroMenusComAsEntradasEmOrdemEUmSoSeparador) {
    QStringList titulos;
    for (QAction* a : janela_->menuBar()->actions()) titulos << a->text();
    EXPECT_EQ(titulos, QStringList({"Arquivo", "Backup", "Configurações", "Ajuda"}));

    const std::vector<std::pair<QString, QStringList>> esperado = {
        {"Arquivo", {"Sair"}},
        {"Backup", {"Executar Agora", "---", "Agendar Horários", "Tipos de Arquivo", "Configurar Compactação"}},
        {"Configurações",
         {"Configurar Rede", "Configurar Local", "Configurar Tamanho Máximo de Arquivo", "Configurar Google Drive",
          "Configurar Retenção e Backups Perdidos"}},
        {"Ajuda", {"Sobre"}},
    };
    for (const auto& [titulo, entradas] : esperado) {
        QMenu* m = menu(titulo);
        ASSERT_NE(m, nullptr) << titulo.toStdString();
        EXPECT_FALSE(m->isTearOffEnabled());
        QStringList vistas;
        for (QAction* a : m->actions()) {
            // Separators are recorded as "---", so the expected lists also pin where the separator
            // sits.
            vistas << (a->isSeparator() ? QStringLiteral("---") : a->text());
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
            EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            EXPECT_EQ(a->menu(), nullptr) << a->text().toStdString();
        }
        EXPECT_EQ(vistas, entradas) << titulo.toStdString();
    }
}

TEST_F(BarraDeMenus, ExecutarAgoraFazOQueOBotaoFaz) {
    janela_->show();
    auto* vista = janela_->findChild<QPlainTextEdit*>("visaoLog");
    auto* status = janela_->findChild<RotuloStatus*>("rotuloStatus");
    ASSERT_NE(vista, nullptr);
    // The first Backup entry is "Executar Agora", as the order checked in the first test requires.
    menu("Backup")->actions().first()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vista->toPlainText().contains("] Backup(s) finalizado(s)"); }, 10000));
    EXPECT_TRUE(vista->toPlainText().contains("] Iniciando backup...\n"));
    // Default settings: no destination on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->texto() == "Status: ⚠️ Ocioso (Nenhum destino ativo)"; }, 5000));
}

TEST_F(BarraDeMenus, TheLastSettingsEntryOpensTheRetentionDialogOverTheWindow) {
    janela_->show();
    menu("Configurações")->actions().last()->trigger();
    QWidget* dialogo = nullptr;
    // The dialog is found among the top-level widgets by its title while visible, and a later
    // match replaces an earlier one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Retenção e Backups Perdidos") dialogo = w;
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->parentWidget(), janela_);
    EXPECT_TRUE(dialogo->isModal());
    // The dialog is closed so that it does not stay open after the test.
    dialogo->close();
}

}  // namespace
}  // namespace halvora::ui
