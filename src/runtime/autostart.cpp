/*
 * Registers the current executable's path to start at logon and logs either success or the
 * exception's text, so no exception leaves the function.
 */
#include "runtime/autostart.h"

#include "platform/autostart.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"

#include <exception>

namespace halvora {

void adicionar_inicio_automatico() {
    try {
        plataforma::registrar_inicio_automatico(EXECUTABLE_PATH);
        log("Início automático configurado: " + EXECUTABLE_PATH);
    } catch (const std::exception& e) {
        log(std::string("Erro início automático: ") + e.what());
    }
}

}  // namespace halvora
