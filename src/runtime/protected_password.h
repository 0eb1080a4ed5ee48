#pragma once
// Stored passwords: "<marker><base64 of the protected bytes>". A value without the marker
// is a clear password from an older or hand-edited file.
#include <optional>
#include <string>

namespace halvora {

extern const char* const MARCADOR_SENHA;

// Throws std::runtime_error when the platform cannot protect it.
std::string proteger_senha(const std::string& clara);

// The clear password; nothing when the value is marked but this account cannot turn it back.
std::optional<std::string> recuperar_senha(const std::string& armazenada);

// The clear password. An unmarked value is returned as it is; a marked value that this
// account cannot turn back (another account's file, damage) gives the empty password.
std::string desproteger_senha(const std::string& armazenada);

}  // namespace halvora
