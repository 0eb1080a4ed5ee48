#include "platform/net_command.h"

#include "platform/wide.h"

#include <windows.h>

#include <stdexcept>

namespace halvora::plataforma {

// The system folder as Windows itself reports it (%SystemRoot%\System32), not as an
// environment variable of this process says: a share password is handed to this program.
std::string programa_net() {
    wchar_t pasta[MAX_PATH];
    const UINT n = GetSystemDirectoryW(pasta, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        throw std::runtime_error("pasta do sistema desconhecida: " + texto_erro(GetLastError()));
    }
    return estreito(std::wstring(pasta, n)) + "\\net.exe";
}

}  // namespace halvora::plataforma
