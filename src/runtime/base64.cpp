/*
 * Encodes bytes as base64 in the standard or the URL alphabet, and decodes the standard alphabet
 * only. Encoding packs each three bytes into a 24-bit value and emits four 6-bit indices. A tail
 * of one or two bytes gives two or three characters, padded with '=' only in the standard
 * alphabet.
 */
#include "runtime/base64.h"

namespace halvora {

namespace {
constexpr char PADRAO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}  // namespace

std::string base64_codificar(const std::string& bytes, bool url) {
    const char* alfa = url ? URL : PADRAO;
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes give (7/3)*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Runs only while a full three bytes remain; for 5 bytes it makes one pass at i=0 and leaves a
    // remainder of 2.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alfa[v >> 18 & 63];
        out += alfa[v >> 12 & 63];
        out += alfa[v >> 6 & 63];
        out += alfa[v & 63];
    }
    if (const size_t resto = bytes.size() - i; resto > 0) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (resto == 2) v |= (unsigned char)bytes[i + 1] << 8;
        out += alfa[v >> 18 & 63];
        out += alfa[v >> 12 & 63];
        if (resto == 2) out += alfa[v >> 6 & 63];
        // One leftover byte gives two characters plus "==", two leftover bytes give three
        // characters plus "=".
        if (!url) out.append(resto == 1 ? "==" : "=");
    }
    return out;
}

std::optional<std::string> base64_decodificar(const std::string& texto) {
    // Empty input passes this check and decodes to an empty string.
    if (texto.size() % 4 != 0) return std::nullopt;
    auto valor = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        // Padding is counted only in the last group, so an '=' anywhere earlier fails as an
        // invalid character.
        const int pad = ultimo ? (texto[i + 3] == '=') + (texto[i + 2] == '=') : 0;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = texto[i + k];
            int d = 0;
            if (k >= 4 - pad) {
                if (c != '=') return std::nullopt;
            } else if ((d = valor(c)) < 0) {
                return std::nullopt;
            }
            // Padding positions add zero bits, so every group still fills 24 bits before its bytes
            // are taken out.
            v = v << 6 | static_cast<unsigned>(d);
        }
        out += static_cast<char>(v >> 16 & 255);
        // Pad 1 yields two bytes and pad 2 yields one; for example "QQ==" gives the single byte
        // 0x41.
        if (pad < 2) out += static_cast<char>(v >> 8 & 255);
        if (pad < 1) out += static_cast<char>(v & 255);
    }
    return out;
}

}  // namespace halvora
