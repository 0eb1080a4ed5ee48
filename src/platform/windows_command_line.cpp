#include "platform/windows_command_line.h"

namespace halvora::plataforma {

namespace {

// Inside quotes, backslashes count only before a quote: 2n + 1 of them stand for n and a
// literal quote, and 2n before the closing quote stand for n.
void acrescentar_argumento(std::string& linha, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        linha += arg;
        return;
    }
    linha += '"';
    size_t barras = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        linha.append(c == '"' ? barras * 2 + 1 : barras, '\\');
        barras = 0;
        linha += c;
    }
    linha.append(barras * 2, '\\');
    linha += '"';
}

}  // namespace

std::string linha_de_comando_windows(const std::vector<std::string>& argumentos) {
    std::string linha;
    for (const std::string& arg : argumentos) {
        if (!linha.empty()) linha += ' ';
        acrescentar_argumento(linha, arg);
    }
    return linha;
}

}  // namespace halvora::plataforma
