#pragma once
// The two ways the core reaches the interface. The interface installs them when it builds
// the main window; without an interface (silent mode, tests) the texts are dropped.
// Each hook must only post the text to the interface thread and return.
#include <functional>
#include <string>

namespace halvora {

using GanchoTexto = std::function<void(const std::string&)>;

void instalar_gancho_log(GanchoTexto gancho);
void instalar_gancho_status(GanchoTexto gancho);
// The tray installs this one, in window and silent mode alike.
void instalar_gancho_aviso(GanchoTexto gancho);

// Hands a log line to the log view, if one exists.
void postar_linha_log(const std::string& linha);
// Hands a status text to the status line, if one exists.
void postar_status(const std::string& texto);
// Hands a failed run's notification to the tray icon, if one exists.
void postar_aviso(const std::string& texto);

}  // namespace halvora
