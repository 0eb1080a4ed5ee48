#pragma once
// Openers of the settings dialogs and of the About window, called by the menu bar. Each
// loads the settings afresh, shows its window holding the input grab and returns at once;
// the window deletes itself when closed.

namespace halvora::ui {

void abrir_agendamento();
void abrir_tipos_arquivo();
void abrir_config_compactacao();
void abrir_config_rede();
void abrir_config_local();
void abrir_config_tamanho();
void abrir_config_google_drive();
void abrir_config_retencao();
void sobre();

}  // namespace halvora::ui
