// Any JSON value as `tamanho_max_mb`: the limit in bytes is never negative (which would pass
// over every file), and a whole number of MB that fits is exactly that many MB.
#include "backup/size_limit.h"
#include "fuzz_home.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halvora::fuzz::preparar_processo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace halvora;
    const Config valor = Config::parse(reinterpret_cast<const char*>(dados),
                                       reinterpret_cast<const char*>(dados) + tamanho, nullptr, false);
    if (valor.is_discarded()) return 0;
    const long long bytes = limite_em_bytes(valor);
    if (bytes < 0) std::abort();
    constexpr long long MB = 1024 * 1024;
    if (valor.is_number_integer() && valor.get<long long>() > 0 &&
        valor.get<long long>() <= std::numeric_limits<long long>::max() / MB && bytes != valor.get<long long>() * MB)
        std::abort();
    return 0;
}
