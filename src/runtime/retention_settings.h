#pragma once
// The two settings of retention and missed-slot catch-up, read as their readers need them.
// Both are off by default: manter_backups 0 keeps every backup, executar_perdido 0 leaves the
// schedule to its one-minute windows.
#include "runtime/config_store.h"

#include <optional>

namespace halvora {

// manter_backups as a whole number from 0 up; nothing when the stored value is of another
// kind (only a hand-edited file holds one). A missing key reads as 0.
std::optional<long long> ler_manter_backups(const Config& cfg);

// executar_perdido as on (any whole number but 0) or off; nothing when the stored value is
// not a whole number. A missing key reads as off.
std::optional<bool> ler_executar_perdido(const Config& cfg);

// The same two, with a value of the wrong kind read as the default (0, off) and logged.
long long manter_backups(const Config& cfg);
bool executar_perdido(const Config& cfg);

}  // namespace halvora
