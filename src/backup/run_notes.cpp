/*
 * Writes log lines about what a run could not copy: missing default source folders and files
 * skipped for the size limit.
 */
#include "backup/run_notes.h"

#include "backup/megabytes.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/utf8_path.h"

#include <filesystem>

namespace halvora {

void avisar_pastas_de_origem_ausentes() {
    for (const std::string& fonte : PASTAS_PADRAO) {
        std::error_code ec;
        // If the check fails, for example for lack of access, the folder is also reported as not
        // found.
        if (!std::filesystem::is_directory(caminho(fonte), ec)) log("Pasta de origem não encontrada: " + fonte);
    }
}

void avisar_acima_do_limite(const ContagemCopia& c, long long max_bytes) {
    if (c.acima_do_limite == 0) return;
    constexpr long long MB = 1024 * 1024;
    // A whole number of MB prints bare, so 10485760 gives "10". Anything else gets two decimals,
    // so 5767168 gives "5.50".
    const std::string limite = max_bytes % MB == 0 ? std::to_string(max_bytes / MB)
                                                   : megabytes_com_duas_casas(static_cast<std::uint64_t>(max_bytes));
    log("Acima do limite de " + limite + " MB, não copiados: " + std::to_string(c.acima_do_limite) +
        " arquivo(s) (contados em Ignorados)");
}

}  // namespace halvora
