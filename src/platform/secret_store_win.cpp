/*
 * Provides the per-user protection through DPAPI, which ties values to the current user's
 * credentials, so there is no key file. Both calls pass CRYPTPROTECT_UI_FORBIDDEN so neither one
 * can show a prompt.
 */
#include "platform/secret_store.h"

#include "platform/wide.h"

#include <windows.h>
#include <dpapi.h>

#include <stdexcept>

namespace halvora::plataforma {

std::string proteger(const std::string& claro) {
    DATA_BLOB in{static_cast<DWORD>(claro.size()), reinterpret_cast<BYTE*>(const_cast<char*>(claro.data()))};
    DATA_BLOB out{};
    // The description string is stored in the blob along with the data.
    if (!CryptProtectData(&in, L"Halvora Backup Agent", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw std::runtime_error(texto_erro(GetLastError()));
    std::string r(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // DPAPI allocates out.pbData, so it is copied first and then released with LocalFree.
    LocalFree(out.pbData);
    return r;
}

std::optional<std::string> desproteger(const std::string& protegido) {
    DATA_BLOB in{static_cast<DWORD>(protegido.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(protegido.data()))};
    DATA_BLOB out{};
    // This fails for a value protected by another account or for a damaged one.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string r(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The clear text is wiped before the buffer is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return r;
}

// DPAPI keeps no key file of ours.
std::optional<std::string> permissoes_da_chave_corrigidas() { return std::nullopt; }

// A Windows crash dump goes to the user's own profile only; nothing to switch off here.
void impedir_copia_da_memoria() {}

}  // namespace halvora::plataforma
