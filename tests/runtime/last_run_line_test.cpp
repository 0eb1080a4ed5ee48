/*
 * Checks texto_ultima_execucao, which turns the optional record of the last backup into one
 * sentence. The cases cover no record, each known outcome, a run still marked em_andamento with no
 * end time, and unknown values.
 */
#include "backup/last_run_line.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

TEST(LinhaUltimaExecucao, ContaQuandoEComoTerminou) {
    const std::vector<std::pair<std::optional<UltimaExecucao>, std::string>> casos = {
        {std::nullopt, "Nenhum backup executado até agora."},
        {UltimaExecucao{"2026-12-15 08:00:01", "2026-12-15 08:02:30", "sucesso"},
         "Último backup: iniciado em 15/12/2026 08:00:01, terminado em 15/12/2026 08:02:30, concluído com sucesso."},
        {UltimaExecucao{"2026-12-15 23:59:00", "2026-12-16 00:01:00", "com_erros"},
         "Último backup: iniciado em 15/12/2026 23:59:00, terminado em 16/12/2026 00:01:00, concluído com erros."},
        {UltimaExecucao{"2026-12-15 08:00:01", "2026-12-15 08:00:02", "falha"},
         "Último backup: iniciado em 15/12/2026 08:00:01, terminado em 15/12/2026 08:00:02, falhou."},
        {UltimaExecucao{"2026-12-15 08:00:01", "2026-12-15 08:00:02", "sem_destino"},
         "Último backup: iniciado em 15/12/2026 08:00:01, terminado em 15/12/2026 08:00:02, nenhum destino ativo."},
        {UltimaExecucao{"2026-12-15 08:00:01", "", "em_andamento"},
         "Último backup: iniciado em 15/12/2026 08:00:01 e interrompido (o agente foi encerrado durante a cópia)."},
        // A hand-edited file is shown as it is.
        {UltimaExecucao{"ontem", "hoje", "outro"},
         "Último backup: iniciado em ontem, terminado em hoje, resultado desconhecido (outro)."},
    };
    // Dates in "YYYY-MM-DD hh:mm:ss" form are shown as DD/MM/YYYY; for example, "2026-12-15
    // 08:00:01" becomes "15/12/2026 08:00:01". Text that does not fit is shown raw, and an unknown
    // outcome is put in parentheses.
    for (const auto& [ultima, esperado] : casos) EXPECT_EQ(texto_ultima_execucao(ultima), esperado);
}

}  // namespace
}  // namespace halvora
