#pragma once
// The per-user data-protection service: what one user account protects, only that
// account can turn back. DPAPI on Windows; AES-256-GCM under a random per-user key
// kept in an owner-only file outside the data folder elsewhere.
#include <optional>
#include <string>

namespace halvora::plataforma {

// Throws std::runtime_error with the failure's own text.
std::string proteger(const std::string& claro);

// Nothing when the value was not protected by this account or is damaged.
std::optional<std::string> desproteger(const std::string& protegido);

// The key file's path when a read found group or other permissions on it and made it
// owner-only (0600); asked once, so the caller can log it. Nothing on Windows.
std::optional<std::string> permissoes_da_chave_corrigidas();

// Keeps clear passwords out of core dumps of this process (Linux: not dumpable).
void impedir_copia_da_memoria();

}  // namespace halvora::plataforma
