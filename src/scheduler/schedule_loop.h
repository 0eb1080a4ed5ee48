#pragma once
#include "runtime/config_store.h"

#include <compare>
#include <ctime>
#include <optional>

namespace halvora {

// An hour or minute setting as a whole number: text holding a whole decimal number (blanks
// around it allowed) or a JSON number (cut to its whole part). Nothing when unreadable.
std::optional<long long> ler_numero_horario(const Config& valor);

// Whether backups may start on the day of `agora` (local time).
bool dia_semana_habilitado(const Config& cfg, const std::tm& agora);

// A local calendar date, for the per-slot memory.
struct Data {
    int ano = 0, mes = 0, dia = 0;
    auto operator<=>(const Data&) const = default;
};

Data data_de(const std::tm& t);

// The four schedule times, read as whole numbers.
struct Horarios {
    long long hora1 = 0, minuto1 = 0, hora2 = 0, minuto2 = 0;
};

// hora1, minuto1, hora2 and minuto2; nothing when any of them is missing or unreadable, an
// hour lies outside 0 to 23 or a minute outside 0 to 59 (then neither slot can start).
std::optional<Horarios> ler_horarios(const Config& cfg);

// Slot 2 takes part only when modo_agendamento is exactly the text "2".
bool segundo_horario_ativo(const Config& cfg);

// The loop's memory between passes: the date on which each slot last ran.
struct EstadoAgenda {
    std::optional<Data> ultima_execucao_h1;
    std::optional<Data> ultima_execucao_h2;
};

// One pass at the local time `agora`, with the record just loaded: starts each due slot's
// backup (waiting for it) and marks it done for that date.
void passo_agendamento(const Config& cfg, const std::tm& agora, EstadoAgenda& estado);

// The schedule loop: a pass, then a 20-second pause, until rodando is false.
void thread_agendamento();

}  // namespace halvora
