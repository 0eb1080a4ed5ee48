#pragma once
// Retention: after a destination's backup succeeded, only the newest backups of this computer
// stay in that destination.
#include <string>

namespace halvora {

// Keeps the newest `manter` backups in the folder that holds `backup_feito` (the run folder or
// archive a destination has just made, in BACKUP_<computer>) and removes the older ones; 0
// keeps all. Counted and removed are only real folders named by a run's time stamp
// ("YYYYmmdd_HHMMSS") and regular files named by one plus ".zip", newest by that name; the
// backup just made always stays and counts as one. Nothing is ever followed through a link.
// Each removal and each failure is logged, and a failure leaves the rest to go on; never
// fails to its caller.
void manter_ultimos_backups(const std::string& backup_feito, long long manter);

}  // namespace halvora
