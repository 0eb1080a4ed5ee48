/*
 * Builds the Portuguese start-up line from the stored last run: it reformats the stored time
 * stamps and translates the outcome code into words.
 */
#include "backup/last_run_line.h"

#include "backup/run_outcome.h"
#include "runtime/event_log.h"

namespace halvora {

namespace {

// "YYYY-MM-DD HH:MM:SS" as a Brazilian reader writes it, "DD/MM/YYYY HH:MM:SS"; any other
// text (a hand-edited file) is shown as it is.
std::string data_brasileira(const std::string& carimbo) {
    // The first ten characters are reordered into day, month and year. The substring from index 10
    // keeps the space and the time unchanged.
    if (carimbo.size() != 19 || carimbo[4] != '-' || carimbo[7] != '-' || carimbo[10] != ' ') return carimbo;
    return carimbo.substr(8, 2) + "/" + carimbo.substr(5, 2) + "/" + carimbo.substr(0, 4) + carimbo.substr(10);
}

std::string desfecho(const std::string& codigo) {
    if (codigo == SUCESSO) return "concluído com sucesso";
    if (codigo == COM_ERROS) return "concluído com erros";
    if (codigo == FALHA) return "falhou";
    if (codigo == SEM_DESTINO) return "nenhum destino ativo";
    // A code none of the checks match is shown verbatim inside the text rather than hidden.
    return "resultado desconhecido (" + codigo + ")";
}

}  // namespace

std::string texto_ultima_execucao(const std::optional<UltimaExecucao>& ultima) {
    if (!ultima) return "Nenhum backup executado até agora.";
    const std::string inicio = data_brasileira(ultima->inicio);
    // This code means the start was stored but the end never was, so no end time is given.
    if (ultima->resultado == EM_ANDAMENTO)
        return "Último backup: iniciado em " + inicio + " e interrompido (o agente foi encerrado durante a cópia).";
    return "Último backup: iniciado em " + inicio + ", terminado em " + data_brasileira(ultima->fim) + ", " +
           desfecho(ultima->resultado) + ".";
}

// Loads the state file on every call.
void registrar_ultima_execucao() { log(texto_ultima_execucao(carregar_estado_agente().ultima_execucao)); }

}  // namespace halvora
