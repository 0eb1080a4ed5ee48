#include "ui/interface.h"

#include "runtime/app_state.h"
#include "ui/instance_channel.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"
#include "ui/theme.h"
#include "ui/tray.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace halvora::ui {

namespace {

// QApplication keeps references to these for its whole life.
int argc_qt = 0;
char** argv_qt = nullptr;

bool abrindo_silencioso = false;
QtMessageHandler tratador_anterior = nullptr;

// Qt aborts when the display named in the environment cannot be opened. Window mode then
// ends with the same clear message and status as without a display; silent mode goes on
// without an icon, as the agent does whenever the tray cannot be made.
void ao_abrir_tela(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (tipo != QtFatalMsg) {
        tratador_anterior(tipo, contexto, texto);
        return;
    }
    std::cerr << AGENT_NAME << ": não foi possível abrir a sessão gráfica: " << texto.toStdString() << std::endl;
    if (abrindo_silencioso) {
        laco_ocioso();
        encerrar_processo();
    }
    std::fflush(stdout);
    std::_Exit(1);
}

std::unique_ptr<QApplication> abrir_aplicacao(bool silencioso) {
    abrindo_silencioso = silencioso;
    tratador_anterior = qInstallMessageHandler(ao_abrir_tela);
    auto app = std::make_unique<QApplication>(argc_qt, argv_qt);
    qInstallMessageHandler(tratador_anterior);
    // Hiding the window or closing a dialog must never end the loop.
    app->setQuitOnLastWindowClosed(false);
    carregar_traducoes_qt(*app);
    aplicar_tema(*app);
    app->setWindowIcon(imagem_bandeja());
    return app;
}

}  // namespace

Interface criar_interface(int argc, char** argv) {
    argc_qt = argc;
    argv_qt = argv;
    Interface ui;
    ui.janela = [] {
        const auto app = abrir_aplicacao(false);
        criar_bandeja(app.get());
        ouvir_pedidos_de_janela(app.get());
        return iniciar_interface();
    };
    ui.bandeja = [] {
        const auto app = abrir_aplicacao(true);
        criar_bandeja(app.get());
        ouvir_pedidos_de_janela(app.get());
        return QApplication::exec();
    };
    ui.janela_existente = [] { return pedir_janela_ao_agente(argc_qt, argv_qt); };
    return ui;
}

}  // namespace halvora::ui
