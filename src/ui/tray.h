#pragma once
// The notification-area icon, owned by the application so that it also lives in silent mode.
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

namespace halvora::ui {

// "icon.ico" from the current working directory, else a plain 64 × 64 #0078FF square.
QIcon imagem_bandeja();

// Creates and shows the icon with its menu "Abrir", "Backup Agora", "Sair".
QSystemTrayIcon* criar_bandeja(QObject* dono);

// Quit from the tray: rodando goes false, the icon leaves the notification area, the window
// (if any) is destroyed and the process ends with status 0.
[[noreturn]] void sair(QSystemTrayIcon& icone_tray);

}  // namespace halvora::ui
