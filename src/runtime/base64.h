#pragma once
#include <optional>
#include <string>

namespace halvora {

// Standard alphabet with padding, or the URL alphabet without padding (JWT).
std::string base64_codificar(const std::string& bytes, bool url = false);
// Standard alphabet only; nothing when the text is not valid base64.
std::optional<std::string> base64_decodificar(const std::string& texto);

}  // namespace halvora
