#pragma once

namespace halvora {

// One guarded backup run over every configured destination. Returns normally in every case;
// a request that finds a run in progress is logged and dropped.
void executar_backup();

// Starts executar_backup on a new detached worker thread and returns at once.
void executar_backup_em_segundo_plano();

}  // namespace halvora
