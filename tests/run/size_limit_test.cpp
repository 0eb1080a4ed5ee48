/*
 * Checks how limite_em_bytes turns the maximum size setting, given in MB, into bytes, and which
 * log line it leaves. Valid numbers, fractions included, are multiplied by 1048576; zero,
 * negatives and non-numbers fall back to 100 MB with an invalid-size line; a value whose byte
 * count would not fit in long long becomes its maximum with a too-large line.
 */
#include "backup/size_limit.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvora {
namespace {

TEST(LimiteEmBytes, NumerosValidosInvalidosEGrandesDemais) {
    constexpr long long MB = 1048576;
    constexpr long long MAX = std::numeric_limits<long long>::max();
    struct Caso {
        Config valor;
        long long bytes;
        const char* linha;  // the log line it leaves, or nullptr
    };
    const std::vector<Caso> casos = {
        {100, 104857600, nullptr},
        {1, MB, nullptr},
        {0.5, MB / 2, nullptr},
        {8796093022207LL, 8796093022207LL * MB, nullptr},  // the largest that fits
        {8796093022208LL, MAX, "Tamanho máximo muito grande (8796093022208 MB); nenhum arquivo será ignorado pelo tamanho."},
        {18446744073709551615ULL, MAX, "Tamanho máximo muito grande (18446744073709551615 MB); nenhum arquivo será ignorado pelo tamanho."},
        {1e300, MAX, "Tamanho máximo muito grande (1e+300 MB); nenhum arquivo será ignorado pelo tamanho."},
        {0, 100 * MB, "Tamanho máximo inválido (0); usando 100 MB."},
        {-5, 100 * MB, "Tamanho máximo inválido (-5); usando 100 MB."},
        {"50", 100 * MB, "Tamanho máximo inválido (\"50\"); usando 100 MB."},
        {true, 100 * MB, "Tamanho máximo inválido (true); usando 100 MB."},
        {nullptr, 100 * MB, "Tamanho máximo inválido (null); usando 100 MB."},
    };
    for (const auto& c : casos) {
        // A home per case keeps the log down to that case's line alone.
        teste::TempHome home;
        EXPECT_EQ(limite_em_bytes(c.valor), c.bytes) << c.valor.dump();
        const auto linhas = home.mensagens_log();
        if (c.linha) EXPECT_EQ(linhas, std::vector<std::string>{c.linha});
        else EXPECT_TRUE(linhas.empty()) << c.valor.dump();
    }
}

}  // namespace
}  // namespace halvora
