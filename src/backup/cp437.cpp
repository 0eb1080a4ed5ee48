#include "backup/cp437.h"

namespace halvora {

namespace {

// The characters of bytes 0x80 to 0xFF, in byte order.
constexpr char16_t METADE_ALTA[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌"
    u"█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof METADE_ALTA / sizeof METADE_ALTA[0] == 129);

// The next code point of valid UTF-8 at `i`, advancing `i`; nothing when the bytes are not.
std::optional<char32_t> proximo(const std::string& s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    constexpr char32_t MENOR[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MENOR[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n;
    return cp;
}

}  // namespace

std::optional<std::string> para_cp437(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto cp = proximo(utf8, i);
        if (!cp) return std::nullopt;
        if (*cp < 0x80) {
            out += static_cast<char>(*cp);
            continue;
        }
        size_t k = 0;
        while (k < 128 && METADE_ALTA[k] != *cp) ++k;
        if (k == 128) return std::nullopt;
        out += static_cast<char>(0x80 + k);
    }
    return out;
}

}  // namespace halvora
