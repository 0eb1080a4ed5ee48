#pragma once
// Lines that tell the user what a run did not copy, beside the counts.
#include "backup/collection.h"

namespace halvora {

// One line per source folder (Documents, Desktop) that does not exist.
void avisar_pastas_de_origem_ausentes();

// One line when the collection left files out for the size limit.
void avisar_acima_do_limite(const ContagemCopia& c, long long max_bytes);

}  // namespace halvora
