#pragma once
// The main window: built once in window mode, hidden (not destroyed) by its close button.
#include <QMainWindow>

#include <functional>

namespace halvora::ui {

class JanelaPrincipal : public QMainWindow {
public:
    // `ha_area_de_notificacao` is asked on every close: without a tray to bring the window
    // back, hiding it would leave an agent nobody can reach, so the window is minimised.
    explicit JanelaPrincipal(std::function<bool()> ha_area_de_notificacao);

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    std::function<bool()> ha_area_de_notificacao_;
};

// Builds the window with its menu bar and body, publishes it in `janela` and routes the log
// and status hooks to it. The caller shows it.
JanelaPrincipal* construir_janela(std::function<bool()> ha_area_de_notificacao);

// Window mode on the calling (main) thread: builds and shows the window, then runs the event
// loop until the window is destroyed. Returns the loop's exit status.
int iniciar_interface();

// Shows the window again, restoring it when minimised; does nothing when there is none.
void mostrar_janela();

// Destroys the window, if any. Failures are ignored: the caller is quitting.
void destruir_janela();

}  // namespace halvora::ui
