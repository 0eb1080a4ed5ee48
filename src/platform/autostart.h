#pragma once
#include <string>

namespace halvora::plataforma {

// Registers `"<executavel>" --silent` to run at the user's logon. Throws
// std::runtime_error with the OS's own text when that cannot be done.
void registrar_inicio_automatico(const std::string& executavel);

}  // namespace halvora::plataforma
