// A Qt built without its network module (the static Qt of the Windows build) has no local
// sockets: the running agent then takes no requests, and a second start in window mode says
// where the window is instead of asking for it.
#include "ui/instance_channel.h"

#include "runtime/one_agent.h"

#include <iostream>

namespace halvora::ui {

void ouvir_pedidos_de_janela(QObject*) {}

int pedir_janela_ao_agente(int&, char**) {
    std::cout << (nota_do_agente() == NOTA_SEM_TELA
                      ? MSG_JA_RODANDO_SEM_TELA
                      : MSG_JA_RODANDO + " Abra a janela dele pelo ícone na área de notificação.")
              << std::endl;
    return 0;
}

}  // namespace halvora::ui
