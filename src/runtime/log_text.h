#pragma once
// Text that comes from outside the agent (file names, command output, server replies) on its
// way into the log: one log line must never look like two.
#include <string>

namespace halvora {

// Escapes line breaks and every other control character: "\n", "\r", "\t" by name, other
// ASCII controls and DEL as "\x1b", the C1 controls and the Unicode line and paragraph
// separators as "\u0085" / "\u2028". Everything else, bytes that are not UTF-8 included, is
// kept as it is.
std::string texto_externo(const std::string& texto);

}  // namespace halvora
