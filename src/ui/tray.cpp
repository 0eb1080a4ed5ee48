#include "ui/tray.h"

#include "backup/backup_run.h"
#include "runtime/app_state.h"
#include "runtime/interface_hooks.h"
#include "runtime/lifecycle.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

namespace halvora::ui {

QIcon imagem_bandeja() {
    // Every size the file holds; null when it is missing or not an image.
    QIcon arquivo(QStringLiteral("icon.ico"));
    if (!arquivo.isNull() && !arquivo.availableSizes().isEmpty()) return arquivo;
    QImage quadrado(64, 64, QImage::Format_RGB32);
    quadrado.fill(QColor(0, 120, 255));
    return QIcon(QPixmap::fromImage(quadrado));
}

QSystemTrayIcon* criar_bandeja(QObject* dono) {
    auto* icone_tray = new QSystemTrayIcon(imagem_bandeja(), dono);
    icone_tray->setObjectName(QStringLiteral("HalvoraBackup"));

    // A menu has no QObject parent here (it is not a child widget); it goes with the icon.
    auto* menu = new QMenu;
    QObject::connect(icone_tray, &QObject::destroyed, [menu] { delete menu; });
    QObject::connect(menu->addAction(QStringLiteral("Abrir")), &QAction::triggered, [] { mostrar_janela(); });
    QObject::connect(menu->addAction(QStringLiteral("Backup Agora")), &QAction::triggered,
                     [] { executar_backup_em_segundo_plano(); });
    QObject::connect(menu->addAction(QStringLiteral("Sair")), &QAction::triggered, [icone_tray] { sair(*icone_tray); });
    icone_tray->setContextMenu(menu);
    icone_tray->show();

    // A failed run is told through the icon, in window and silent mode alike.
    instalar_gancho_aviso([icone = QPointer<QSystemTrayIcon>(icone_tray)](const std::string& texto) {
        QMetaObject::invokeMethod(
            qApp, [icone, t = QString::fromStdString(texto)] {
                if (icone) icone->showMessage(QString::fromStdString(AGENT_NAME), t, QSystemTrayIcon::Warning, 20000);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(icone_tray, &QObject::destroyed, [] { instalar_gancho_aviso(nullptr); });
    return icone_tray;
}

void sair(QSystemTrayIcon& icone_tray) {
    parar_rodando();
    icone_tray.hide();
    destruir_janela();
    encerrar_processo();
}

}  // namespace halvora::ui
