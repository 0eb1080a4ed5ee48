#include "backup/megabytes.h"

namespace halvora {

std::string megabytes_com_duas_casas(std::uint64_t bytes) {
    constexpr std::uint64_t MB = 1u << 20;
    // Whole MB and the rest apart, so that nothing overflows.
    const std::uint64_t rest = (bytes % MB) * 100;
    std::uint64_t centesimos = (bytes / MB) * 100 + rest / MB;
    const std::uint64_t sobra = rest % MB;
    if (sobra > MB / 2 || (sobra == MB / 2 && centesimos % 2 == 1)) ++centesimos;
    const std::uint64_t fracao = centesimos % 100;
    return std::to_string(centesimos / 100) + (fracao < 10 ? ".0" : ".") + std::to_string(fracao);
}

}  // namespace halvora
