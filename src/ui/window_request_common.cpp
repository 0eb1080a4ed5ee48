/*
 * Runs the steps both second-start channels share: on the running agent it builds the window when
 * none exists, shows it and brings it to the front; it reports a channel that failed to open on
 * standard error; and on the second start it prints one status line and returns 0.
 */
#include "ui/window_request_common.h"

#include "runtime/app_state.h"
#include "runtime/one_agent.h"
#include "ui/main_window.h"
#include "ui/ui_state.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <iostream>

namespace halvora::ui {

void mostrar_janela_pedida() {
    // The lambda tells construir_janela whether a system tray is available.
    if (!janela.load()) construir_janela([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    mostrar_janela();
    QWidget* w = janela.load();
    w->raise();
    w->activateWindow();
}

void avisar_canal_fechado(const std::string& motivo) {
    std::cerr << AGENT_NAME << ": o canal para um segundo início não abriu: " << motivo << std::endl;
}

int anunciar(ResultadoPedido resultado) {
    switch (resultado) {
        case ResultadoPedido::mostrada: std::cout << MSG_JA_RODANDO + " A janela dele foi mostrada."; break;
        case ResultadoPedido::sem_resposta:
            std::cout << MSG_JA_RODANDO + " Ele não atendeu ao pedido para mostrar a janela.";
            break;
        case ResultadoPedido::sem_tela: std::cout << MSG_JA_RODANDO_SEM_TELA; break;
    }
    std::cout << std::endl;
    return 0;
}

}  // namespace halvora::ui
