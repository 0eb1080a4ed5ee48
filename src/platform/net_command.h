#pragma once
// Where the `net` program that connects and drops network shares is.
#include <string>

namespace halvora::plataforma {

// %SystemRoot%\System32\net.exe on Windows; elsewhere the first executable file named `net`
// on PATH. Throws std::runtime_error with a readable text when there is none.
std::string programa_net();

}  // namespace halvora::plataforma
