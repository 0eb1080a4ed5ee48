/*
 * Decodes UTF-8 one sequence at a time. utf8_valido walks the whole string with it. utf8_reparado
 * copies the valid sequences and puts U+FFFD in place of each byte that starts no valid sequence.
 */
#include "runtime/utf8_text.h"

namespace halvora {

std::optional<char32_t> proximo_codigo_utf8(const std::string& s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte, or 0xF8 and above, gives 0.
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    // 0x7F >> n masks the lead byte's payload bits; for n = 2 the mask is 0x1F.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
    constexpr char32_t MENOR[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MENOR[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n;
    return cp;
}

bool utf8_valido(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        if (!proximo_codigo_utf8(s, i)) return false;
    }
    return true;
}

std::string utf8_reparado(const std::string& s) {
    if (utf8_valido(s)) return s;
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        const size_t inicio = i;
        if (proximo_codigo_utf8(s, i)) {
            out.append(s, inicio, i - inicio);
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the next byte is tried again as the start of a
            // sequence.
            ++i;
        }
    }
    return out;
}

}  // namespace halvora
