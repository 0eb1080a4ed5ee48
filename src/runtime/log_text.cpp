/*
 * Escapes outside text one byte at a time into text that stays on one log line, looking up to two
 * bytes ahead to find the UTF-8 forms of the C1 controls and of U+2028 and U+2029.
 */
#include "runtime/log_text.h"

#include <cstdio>

namespace halvora {

std::string texto_externo(const std::string& texto) {
    std::string r;
    r.reserve(texto.size());
    char buf[8];
    for (size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // Past the end it reads 0, which matches no pattern below, so a sequence cut short at the
        // end of the text is copied unchanged.
        const auto seguinte = [&](size_t k) { return i + k < texto.size() ? static_cast<unsigned char>(texto[i + k]) : 0; };
        if (c == '\n') {
            r += "\\n";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c == '\t') {
            r += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        } else if (c == 0xC2 && seguinte(1) >= 0x80 && seguinte(1) <= 0x9F) {
            // U+0080..U+009F: NEL among them ends a line for some readers.
            std::snprintf(buf, sizeof buf, "\\u%04x", seguinte(1));
            r += buf;
            i += 1;
        } else if (c == 0xE2 && seguinte(1) == 0x80 && (seguinte(2) == 0xA8 || seguinte(2) == 0xA9)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", 0x2000 + (seguinte(2) - 0x80));
            r += buf;
            i += 2;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

}  // namespace halvora
