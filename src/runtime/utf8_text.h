#pragma once
// UTF-8 as it arrives from outside the program: a Linux file name may be any bytes.
#include <cstddef>
#include <optional>
#include <string>

namespace halvora {

// The code point of the valid UTF-8 sequence at `i`, moving `i` past it; nothing, and `i`
// unmoved, when the bytes there are not one.
std::optional<char32_t> proximo_codigo_utf8(const std::string& s, size_t& i);

bool utf8_valido(const std::string& s);

// The text with each byte that belongs to no valid sequence replaced by U+FFFD.
std::string utf8_reparado(const std::string& s);

}  // namespace halvora
