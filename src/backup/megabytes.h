#pragma once
#include <cstdint>
#include <string>

namespace halvora {

// Bytes in MB (1,048,576 bytes) with two decimals and a full stop, whatever the locale:
// 1,572,864 gives "1.50". A tie rounds to the even digit, as printf's "%.2f" does.
std::string megabytes_com_duas_casas(std::uint64_t bytes);

}  // namespace halvora
