#include "runtime/log_text.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

// One input and the exact string texto_externo must return for it.
struct CasoTexto {
    std::string entrada;
    std::string esperado;
};

TEST(TextoExterno, QuebrasEControlesViramEscapesORestoFicaIntacto) {
    // The NUL case builds std::string with an explicit length of 7, because a plain literal would
    // end at the embedded NUL and the byte would never reach the function.
    const CasoTexto casos[] = {
        {"Relatório Final.pdf", "Relatório Final.pdf"},
        {"C:\\Users\\ana\\Declaração.pdf", "C:\\Users\\ana\\Declaração.pdf"},
        {"x\n[23:59:59] Backup(s) finalizado(s) | Copiados (Total): 42.pdf",
         "x\\n[23:59:59] Backup(s) finalizado(s) | Copiados (Total): 42.pdf"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"cor\x1b[31mvermelha\x7f", "cor\\x1b[31mvermelha\\x7f"},
        {std::string("nul\0fim", 7), "nul\\x00fim"},
        {"nel\xC2\x85linha", "nel\\u0085linha"},
        {"sep\xE2\x80\xA8linha\xE2\x80\xA9par", "sep\\u2028linha\\u2029par"},
        // Not a separator: the same lead bytes with another ending stay as they are.
        {"aspas \xE2\x80\x9C", "aspas \xE2\x80\x9C"},
        {"\xC2\xA9 e \xC2", "\xC2\xA9 e \xC2"},
        {"\xFF\xFE bytes", "\xFF\xFE bytes"},
        {"", ""},
    };
    for (const CasoTexto& c : casos) EXPECT_EQ(texto_externo(c.entrada), c.esperado) << c.entrada;
}

}  // namespace
}  // namespace halvora
