/*
 * Implements the UI test fixtures. Each test gets an offscreen QApplication with the agent's
 * theme. ExecucaoPresa is a backup run held at a fake net until the test releases it. cor_em is a
 * pixel probe that reads a widget's colour from a grab of its whole window.
 */
#include "ui_fixture.h"

#include "runtime/config_store.h"
#include "support/agent_process.h"
#include "ui/main_window.h"
#include "ui/theme.h"

#include <csignal>
#include <stdexcept>

namespace halvora::teste {

namespace {
// QApplication keeps references to argc and argv, so these have static storage instead of living
// in the constructor.
int argc_qt = 1;
char nome_qt[] = "ui_tests";
char* argv_qt[] = {nome_qt, nullptr};
}  // namespace

TesteInterface::TesteInterface() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc_qt, argv_qt);
    app->setQuitOnLastWindowClosed(false);
    ui::aplicar_tema(*app);
}

TesteInterface::~TesteInterface() { ui::destruir_janela(); }

ExecucaoPresa::ExecucaoPresa(const TempHome& home) : net_(home) {
    net_.responder({"0 espera=60000"});
    Config cfg = config_padrao();
    cfg["pasta_rede"] = "\\\\servidor\\backup";
    salvar_config(cfg);
}

void ExecucaoPresa::soltar() const {
    // Waits up to 10 s for the run to reach net. It then kills the first recorded call so the held
    // connection ends.
    if (!aguardar([&] { return !net_.chamadas().empty(); }, std::chrono::seconds(10)))
        throw std::runtime_error("a execução não chegou ao net");
    ::kill(static_cast<pid_t>(net_.chamadas().front().pid), SIGKILL);
}

QColor cor_em(QWidget* w, QPoint ponto) {
    QWidget* topo = w->window();
    const QImage imagem = topo->grab().toImage();
    return imagem.pixelColor(w->mapTo(topo, ponto));
}

}  // namespace halvora::teste
