#pragma once
// One collection: the selected files of Documents and Desktop copied into a new run folder.
#include <string>
#include <vector>

namespace halvora {

struct ContagemCopia {
    long long copiados = 0;
    long long ignorados = 0;
    long long erros = 0;
    std::string destino_final;  // the run folder
    long long acima_do_limite = 0;  // of `ignorados`: files over the size limit
};

// Copies into <destino_base>/BACKUP_<computer>/<YYYYmmdd_HHMMSS>. A run folder that cannot
// be created throws std::runtime_error (a readable what()); every later failure is counted.
// The walk leaves out this destination's BACKUP_<computer> and `outras_pastas_backup` (the
// other destinations' ones). Nothing below the root is reached through a link.
ContagemCopia copiar_arquivos(const std::string& destino_base, const std::vector<std::string>& extensoes,
                              long long max_bytes, const std::vector<std::string>& outras_pastas_backup = {});

}  // namespace halvora
