/*
 * Builds the main window, feeds the runtime's log and status hooks into its widgets, and shows it
 * again or destroys it on request. construir_janela publishes the window in the shared janela
 * pointer, which mostrar_janela and destruir_janela read. The hooks are removed when the window is
 * destroyed, so nothing more is posted for it.
 */
#include "ui/main_window.h"

#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/interface_hooks.h"
#include "ui/menu_bar.h"
#include "ui/style_sheet.h"
#include "ui/ui_state.h"
#include "ui/window_body.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QSystemTrayIcon>

namespace halvora::ui {

namespace {

// Both hooks post to the application object, so lines and status texts from one thread keep
// their order; the widgets are looked up again on the interface thread, where a destroyed
// one shows as null.
void ligar_ganchos(RotuloStatus* status, QPlainTextEdit* log_display) {
    instalar_gancho_log([vista = QPointer<QPlainTextEdit>(log_display)](const std::string& linha) {
        QMetaObject::invokeMethod(
            qApp, [vista, texto = QString::fromStdString(linha)] {
                if (vista) anexar_linha_log(*vista, texto);
            },
            Qt::QueuedConnection);
    });
    instalar_gancho_status([rotulo = QPointer<RotuloStatus>(status)](const std::string& texto) {
        QMetaObject::invokeMethod(
            qApp, [rotulo, t = QString::fromStdString(texto)] {
                if (rotulo) rotulo->definir(t);
            },
            Qt::QueuedConnection);
    });
}

void desligar_ganchos() {
    instalar_gancho_log(nullptr);
    instalar_gancho_status(nullptr);
}

}  // namespace

JanelaPrincipal::JanelaPrincipal(std::function<bool()> ha_area_de_notificacao)
    : ha_area_de_notificacao_(std::move(ha_area_de_notificacao)) {}

void JanelaPrincipal::closeEvent(QCloseEvent* evento) {
    // Ignoring the event keeps the window alive; it is only hidden or minimised.
    evento->ignore();
    if (ha_area_de_notificacao_()) hide();
    else showMinimized();
}

JanelaPrincipal* construir_janela(std::function<bool()> ha_area_de_notificacao) {
    const Config cfg = carregar_config();

    auto* w = new JanelaPrincipal(std::move(ha_area_de_notificacao));
    w->setObjectName(QStringLiteral("janelaPrincipal"));
    // Stored in the atomic so that mostrar_janela and destruir_janela, which take no argument, can
    // reach it.
    janela.store(w);
    w->setWindowTitle(QString::fromStdString(AGENT_NAME));
    w->setStyleSheet(folha_de_estilo());
    w->setMinimumSize(500, 550);
    w->resize(500, 600);

    construir_menu(*w);
    const CorpoJanela corpo = construir_corpo(QString::fromStdString(texto_ou_vazio(cfg, "desenvolvedor")));
    w->setCentralWidget(corpo.fundo);

    ligar_ganchos(corpo.status, corpo.log_display);
    // Once the window is gone, later log lines and status texts are no longer posted at all.
    QObject::connect(w, &QObject::destroyed, [] { desligar_ganchos(); });
    return w;
}

int iniciar_interface() {
    JanelaPrincipal* w = construir_janela([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    // Destruction is the only way the window ends the loop, since closing merely hides it.
    QObject::connect(w, &QObject::destroyed, qApp, &QCoreApplication::quit);
    w->show();
    return QApplication::exec();
}

void mostrar_janela() {
    QWidget* w = janela.load();
    if (!w) return;
    // Clears only the minimised bit, so a maximised window comes back maximised.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
}

void destruir_janela() {
    // Swapping in null first means a second call, or a later mostrar_janela, finds no window.
    QWidget* w = janela.exchange(nullptr);
    try {
        delete w;
    } catch (...) {
    }
}

}  // namespace halvora::ui
