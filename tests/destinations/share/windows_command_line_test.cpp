#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

using plataforma::linha_de_comando_windows;

// How the Microsoft C runtime splits a command line into arguments, written from its
// documentation: blanks outside quotes separate; backslashes are literal unless a quote
// follows, where 2n of them give n and the quote opens or closes, and 2n + 1 give n and a
// literal quote; "" inside quotes is a literal quote.
std::vector<std::string> dividir_como_o_runtime_c(const std::string& linha) {
    std::vector<std::string> out;
    std::string atual;
    bool em_argumento = false, entre_aspas = false;
    size_t i = 0;
    while (i < linha.size()) {
        const char c = linha[i];
        if (!entre_aspas && (c == ' ' || c == '\t')) {
            if (em_argumento) out.push_back(atual);
            atual.clear();
            em_argumento = false;
            ++i;
            continue;
        }
        em_argumento = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < linha.size() && linha[i] == '\\') ++n, ++i;
            if (i < linha.size() && linha[i] == '"') {
                atual.append(n / 2, '\\');
                if (n % 2) atual += '"', ++i;
            } else {
                atual.append(n, '\\');
            }
        } else if (c == '"') {
            if (entre_aspas && i + 1 < linha.size() && linha[i + 1] == '"') {
                atual += '"';
                i += 2;
            } else {
                entre_aspas = !entre_aspas;
                ++i;
            }
        } else {
            atual += c;
            ++i;
        }
    }
    if (em_argumento) out.push_back(atual);
    return out;
}

const std::vector<std::pair<std::string, std::string>> CASOS = {
    {"use", "use"},
    {"", "\"\""},
    {"a b", "\"a b\""},
    {"a\tb", "\"a\tb\""},
    {"a\"b", "\"a\\\"b\""},
    {"\"", "\"\\\"\""},
    {"a\\b", "a\\b"},
    {"a\\\"b", "\"a\\\\\\\"b\""},
    {"\\\\srv\\dados\\", "\\\\srv\\dados\\"},
    {"\\\\srv\\pasta com espaço\\", "\"\\\\srv\\pasta com espaço\\\\\""},
    {"x y\\\\", "\"x y\\\\\\\\\""},
    {"/user:Jo \"ão\"", "\"/user:Jo \\\"ão\\\"\""},
};

TEST(LinhaDeComandoWindows, CadaArgumentoCitadoPelasRegrasDoRuntimeC) {
    for (const auto& [arg, esperado] : CASOS) EXPECT_EQ(linha_de_comando_windows({arg}), esperado) << arg;
}

TEST(LinhaDeComandoWindows, OFilhoRecebeExatamenteOsArgumentos) {
    std::vector<std::string> args = {"C:\\Windows\\System32\\net.exe"};
    for (const auto& caso : CASOS) args.push_back(caso.first);
    args.push_back("se nha \"x\" 'y' \\");
    args.push_back("/persistent:no");
    EXPECT_EQ(dividir_como_o_runtime_c(linha_de_comando_windows(args)), args);
}

}  // namespace
}  // namespace halvora
