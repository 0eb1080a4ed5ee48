// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, value HalvoraBackupAgent.
#include "platform/autostart.h"

#include "platform/wide.h"

#include <windows.h>

#include <stdexcept>

namespace halvora::plataforma {

void registrar_inicio_automatico(const std::string& executavel) {
    HKEY chave = nullptr;
    // Opened, never created: a missing Run key is reported, not made.
    LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                           KEY_SET_VALUE, &chave);
    // Registry calls return their error code instead of setting the last error, so that code is
    // formatted directly.
    if (r != ERROR_SUCCESS) throw std::runtime_error(texto_erro(static_cast<unsigned long>(r)));
    // The quotes keep a path with spaces as one command, e.g. "C:\Program Files\H\agent.exe"
    // --silent.
    const std::wstring valor = L"\"" + largo(executavel) + L"\" --silent";
    r = RegSetValueExW(chave, L"HalvoraBackupAgent", 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                       static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(chave);
    if (r != ERROR_SUCCESS) throw std::runtime_error(texto_erro(static_cast<unsigned long>(r)));
}

}  // namespace halvora::plataforma
