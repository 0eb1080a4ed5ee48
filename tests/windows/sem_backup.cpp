// The backup run needs libzip and libcurl, which the Windows test build leaves out; the
// scheduler that start-up launches only needs something to call when a slot is due.
#include "backup/backup_run.h"

namespace halvora {

void executar_backup() {}

}  // namespace halvora
