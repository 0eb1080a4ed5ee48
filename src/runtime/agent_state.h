#pragma once
// What the agent remembers between starts, kept in "estado_agente.json" in the data folder:
// the last run (for the start-up line) and the day each schedule slot last ran (for
// missed-slot catch-up). Separate from the settings file, which only dialogs write.
#include <functional>
#include <optional>
#include <string>

namespace halvora {

struct UltimaExecucao {
    std::string inicio;     // local time, "YYYY-MM-DD HH:MM:SS"
    std::string fim;        // local time, "YYYY-MM-DD HH:MM:SS"
    std::string resultado;  // outcome code of the run
};

struct EstadoAgente {
    std::optional<UltimaExecucao> ultima_execucao;
    std::optional<std::string> ultimo_dia_horario1;  // local date, "YYYY-MM-DD"
    std::optional<std::string> ultimo_dia_horario2;
};

std::string arquivo_estado();

// The stored state; empty when the file is missing, damaged or holds values of the wrong
// type (each such value is dropped on its own). Never fails.
EstadoAgente carregar_estado_agente();

// Reads the state, lets `mudar` change it and writes it back atomically, all under one
// process-wide lock so that two writers never lose each other's change. Keys this version
// does not know are kept. A failed write is logged; never fails to its caller.
void atualizar_estado_agente(const std::function<void(EstadoAgente&)>& mudar);

}  // namespace halvora
