#pragma once
// Catch-up of schedule slots that passed without a run (the setting executar_perdido), on top
// of the ordinary pass. With the setting off a pass is exactly the ordinary one.
#include "scheduler/schedule_loop.h"

#include <ctime>
#include <optional>

namespace halvora {

// Whether a pass looks for missed slots: the first pass of the process (no previous pass), or
// the wall clock moved forward by more than a minute since the previous pass ended, three
// times the pause: a wake from sleep or a clock set forward, which can skip a slot's minute.
bool procurar_perdidos(std::optional<std::time_t> fim_passo_anterior, std::time_t agora);

// One pass of the schedule loop at the local time `agora`. Every slot that runs has its date
// saved in the agent's state file. When `procurar` is set and executar_perdido is on:
//  - first, the memory takes the dates saved there, so a restart never runs a slot twice on
//    one day;
//  - then the ordinary pass;
//  - then the slots whose time passed on an enabled day (today, or the latest enabled day of
//    the week before) later than their last run are missed: one backup runs for all of them,
//    unless the ordinary pass has just run one, which covers them. Each is logged and marked
//    as run on the day it was missed.
void passo_com_perdidos(const Config& cfg, const std::tm& agora, bool procurar, EstadoAgenda& estado);

}  // namespace halvora
