#include "backup/megabytes.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvora {
namespace {

// Expected values are what printf("%.2f", bytes / 1048576.0) gives.
TEST(MegabytesComDuasCasas, PontoEDuasCasasComEmpateParaOPar) {
    const std::vector<std::pair<std::uint64_t, const char*>> casos = {
        {0, "0.00"},
        {5000, "0.00"},
        {1572864, "1.50"},
        {1048575, "1.00"},
        {131072, "0.12"},  // 0.125: tie, down to the even digit
        {393216, "0.38"},  // 0.375: tie, up to the even digit
        {10485, "0.01"},
        {1048576ULL * 123456 + 1, "123456.00"},
        {std::numeric_limits<std::uint64_t>::max(), "17592186044416.00"},
    };
    for (const auto& [bytes, esperado] : casos) EXPECT_EQ(megabytes_com_duas_casas(bytes), esperado) << bytes;
}

}  // namespace
}  // namespace halvora
