#pragma once
// Text that comes from outside the agent (file names, server replies, command output) on its
// way into the log: line breaks and other control characters are escaped, so that such a
// text can never start a line of its own that looks like one the agent wrote.
#include <string>

namespace halvora {

// "\n" -> "\\n", "\r" -> "\\r", "\t" -> "\\t", other bytes below 0x20 and 0x7F -> "\\xHH"
// (lowercase hex); every other byte, UTF-8 sequences included, is kept.
std::string texto_externo(const std::string& texto);

}  // namespace halvora
