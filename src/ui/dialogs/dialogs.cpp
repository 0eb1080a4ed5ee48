#include "ui/dialogs/dialogs.h"

namespace halvora::ui {

// Placeholders until the dialogs land: the menu entries open nothing.
void abrir_agendamento() {}
void abrir_tipos_arquivo() {}
void abrir_config_compactacao() {}
void abrir_config_rede() {}
void abrir_config_local() {}
void abrir_config_tamanho() {}
void abrir_config_google_drive() {}
void sobre() {}

}  // namespace halvora::ui
