/*
 * Turns the tamanho_max_mb setting into a byte limit. Anything other than a number above zero
 * falls back to MAX_FILE_SIZE_MB, and a value whose byte count would overflow becomes the largest
 * long long.
 */
#include "backup/size_limit.h"

#include "runtime/app_state.h"
#include "runtime/event_log.h"

#include <cmath>
#include <limits>

namespace halvora {

long long limite_em_bytes(const Config& v) {
    constexpr long long MB = 1024 * 1024;
    constexpr long long MAXIMO = std::numeric_limits<long long>::max();
    // A NaN would fail the <= 0 test below, so it is caught here first.
    const bool numero = v.is_number() && !(v.is_number_float() && std::isnan(v.get<double>()));
    if (!numero || v.get<double>() <= 0) {
        log("Tamanho máximo inválido (" + v.dump() + "); usando " + std::to_string(MAX_FILE_SIZE_MB) + " MB.");
        return MAX_FILE_SIZE_MB * MB;
    }
    if (v.is_number_unsigned() || v.is_number_integer()) {
        const auto mb = v.is_number_unsigned() ? v.get<unsigned long long>() : static_cast<unsigned long long>(v.get<long long>());
        // The check against MAXIMO / MB comes before the multiply so the product cannot overflow;
        // for example, 2048 gives 2048 × 1048576 = 2147483648 bytes.
        if (mb <= static_cast<unsigned long long>(MAXIMO / MB)) return static_cast<long long>(mb) * MB;
    } else {
        // A fraction keeps its share of a megabyte: 0.5 gives 524288 bytes.
        const double bytes = std::floor(v.get<double>() * static_cast<double>(MB));
        // The bound 9.2e18 is just under the long long maximum, which is about 9.22e18, so the
        // cast stays in range.
        if (bytes < 9.2e18) return static_cast<long long>(bytes);
    }
    log("Tamanho máximo muito grande (" + v.dump() + " MB); nenhum arquivo será ignorado pelo tamanho.");
    return MAXIMO;
}

}  // namespace halvora
