/*
 * Converts UTF-8 to code page 437 one code point at a time. Code points below 0x80 are copied, and
 * any other is searched for in the table of the upper half. Its index k gives the byte 0x80 + k,
 * so the table's first character becomes 0x80.
 */
#include "backup/cp437.h"

#include "runtime/utf8_text.h"

namespace halvora {

namespace {

// The characters of bytes 0x80 to 0xFF, in byte order.
constexpr char16_t METADE_ALTA[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌"
    u"█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 128 characters plus the terminating zero.
static_assert(sizeof METADE_ALTA / sizeof METADE_ALTA[0] == 129);

}  // namespace

std::optional<std::string> para_cp437(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto cp = proximo_codigo_utf8(utf8, i);
        // Invalid UTF-8 rejects the whole text.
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
