/*
 * Provides the shared setup for the dialog tests. Each fixture makes sure one QApplication exists,
 * builds a main window with its own style sheet and a one-entry menu, and publishes it through
 * ui::janela so that dialogs opened by the code under test attach to it. Lookup helpers find
 * visible top-level windows by title, dialogs by cast and buttons by text. When something is
 * missing they record a gtest failure and return null instead of stopping, so the test goes on and
 * reports what else fails. Teardown clears ui::janela, deletes leftover parentless windows and
 * then the main window, and flushes deferred deletions. The settings helpers read and write
 * CONFIG_FILE.
 */
#include "dialogs_fixture.h"

#include "runtime/app_state.h"
#include "ui/ui_state.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace halvora::teste {

namespace {

// Runs once per process: later calls return early because QApplication::instance() is set. The
// offscreen platform is chosen only when QT_QPA_PLATFORM is unset or empty, so a run can still
// pick a real display. argc and argv are static because QApplication requires them to stay valid
// for its whole lifetime.
void garantir_aplicacao() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char nome[] = "dialogs_tests";
    static char* argv[] = {nome, nullptr};
    new QApplication(argc, argv);
}

}  // namespace

DialogosTeste::DialogosTeste() {
    garantir_aplicacao();
    principal = std::make_unique<QMainWindow>();
    principal->resize(480, 320);
    // Like the real window: a style sheet of its own, which reaches the dialogs it owns.
    principal->setStyleSheet(QStringLiteral("QLabel#titulo { color: #0077CC; }"));
    menu = principal->menuBar()->addMenu(QStringLiteral("Configurações"));
    menu->addAction(QStringLiteral("Configurar Rede"));
    // The dialog-opening functions take their parent from here, which is why the destructor resets
    // this before the window is destroyed.
    ui::janela = principal.get();
}

DialogosTeste::~DialogosTeste() {
    ui::janela = nullptr;
    // Child dialogs die with principal and are skipped because they have a parent. This sweep
    // catches windows made with no parent, such as a modal created with a null parent, which would
    // otherwise outlive the test.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != principal.get() && !w->parentWidget()) delete w;
    }
    principal.reset();
    // Flushes pending deferred deletions so nothing from this test is destroyed while the next one
    // runs.
    processar();
}

QWidget* DialogosTeste::janela_aberta(const QString& titulo) {
    // Only visible windows match, so a closed dialog with the same title that is still waiting to
    // be deleted is never returned.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == titulo) return w;
    }
    return nullptr;
}

ui::DialogoModal* DialogosTeste::dialogo(const QString& titulo) {
    // dynamic_cast yields null both when no window has the title and when the window is not a
    // DialogoModal, and both cases count as not open.
    auto* d = dynamic_cast<ui::DialogoModal*>(janela_aberta(titulo));
    if (!d) ADD_FAILURE() << "diálogo não aberto: " << titulo.toStdString();
    return d;
}

QPushButton* DialogosTeste::botao(QWidget* janela, const QString& texto) {
    // A null window is passed through without a second failure, so a missing dialog produces one
    // message, not two, and clicar then does nothing.
    if (!janela) return nullptr;
    // Returns the first button whose text matches exactly, searching nested children as well.
    for (QPushButton* b : janela->findChildren<QPushButton*>()) {
        if (b->text() == texto) return b;
    }
    ADD_FAILURE() << "sem o botão " << texto.toStdString();
    return nullptr;
}

void DialogosTeste::clicar(QWidget* janela, const QString& texto) {
    if (QPushButton* b = botao(janela, texto)) QTest::mouseClick(b, Qt::LeftButton);
}

void DialogosTeste::processar() {
    // processEvents does not handle DeferredDelete events, so they are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString DialogosTeste::resultado_do_teste(ui::DialogoModal* d) {
    QPointer<ui::DialogoModal> vivo(d);
    // If the dialog is destroyed during the wait, the QPointer turns null, which ends the loop and
    // yields an empty string instead of reading a dead widget.
    const auto testando = [&] { return vivo && status(vivo) == QStringLiteral("⏳ Testando conexão..."); };
    // At most 3000 waits of 10 ms, about 30 seconds. qWait also processes events, so the finished
    // test can replace the in-progress text.
    for (int i = 0; i < 3000 && testando(); ++i) QTest::qWait(10);
    return vivo ? status(vivo) : QString();
}

// The outcome colour is read from the status label palette's WindowText role.
QColor DialogosTeste::cor_status(ui::DialogoModal* d) { return d->status_label->palette().color(QPalette::WindowText); }

// The file counts as existing only when its contents are non-empty, so an empty file is treated
// like a missing one.
bool DialogosTeste::arquivo_existe() const { return !ler_arquivo(CONFIG_FILE).empty(); }

Config DialogosTeste::arquivo() const { return Config::parse(ler_arquivo(CONFIG_FILE)); }

void DialogosTeste::gravar(const Config& cfg) const { escrever_arquivo(CONFIG_FILE, texto_config(cfg)); }

}  // namespace halvora::teste
