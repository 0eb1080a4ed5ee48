#pragma once
// The main window's menu bar and its quit command.
#include <QMainWindow>

namespace halvora::ui {

// Attaches the four menus ("Arquivo", "Backup", "Configurações", "Ajuda") to the window.
void construir_menu(QMainWindow& janela_principal);

// Quit from the "Arquivo" menu: rodando goes false, the window is destroyed and the process
// ends with status 0. The tray icon is left to go with the process.
[[noreturn]] void sair_app();

}  // namespace halvora::ui
