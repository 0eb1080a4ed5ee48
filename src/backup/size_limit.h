#pragma once
#include "runtime/config_store.h"

namespace halvora {

// tamanho_max_mb in bytes. A value that is not a number above 0 (only a hand-edited file
// holds one) falls back to MAX_FILE_SIZE_MB; one too large for 64 bits means no practical
// limit. Either case is logged.
long long limite_em_bytes(const Config& tamanho_max_mb);

}  // namespace halvora
