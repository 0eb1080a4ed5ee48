#include "runtime/log_text.h"

namespace halvora {

std::string texto_externo(const std::string& texto) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string saida;
    saida.reserve(texto.size());
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n') saida += "\\n";
        else if (c == '\r') saida += "\\r";
        else if (c == '\t') saida += "\\t";
        else if (b < 0x20 || b == 0x7F) {
            saida += "\\x";
            saida += HEX[b >> 4];
            saida += HEX[b & 0xF];
        } else saida += c;
    }
    return saida;
}

}  // namespace halvora
