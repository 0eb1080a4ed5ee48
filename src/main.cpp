/*
 * Collects the arguments after the program name and passes them, with a UI when one is built in,
 * to iniciar_agente.
 */
#include "runtime/lifecycle.h"

#ifdef HALVORA_WITH_UI
#include "ui/interface.h"
#endif

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    halvora::Interface ui;
#ifdef HALVORA_WITH_UI
    ui = halvora::ui::criar_interface(argc, argv);
#endif
    return halvora::iniciar_agente(args, ui);
}
