#pragma once
// Code page 437, the ZIP format's original name encoding.
#include <optional>
#include <string>

namespace halvora {

// The UTF-8 text in code page 437, or nothing when a character does not exist there (or the
// text is not valid UTF-8). ASCII stays as it is.
std::optional<std::string> para_cp437(const std::string& utf8);

}  // namespace halvora
