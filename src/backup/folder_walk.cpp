/*
 * Walks a folder tree with a stack of relative paths rather than recursion. Each folder popped
 * from the stack is listed in full before anything is reported. Its non-folder entries then go to
 * the callback, and its sub-folders are pushed so that they come off in listing order.
 */
#include "backup/folder_walk.h"

#include "platform/file_copy.h"

#include <algorithm>

namespace halvora {

namespace fs = std::filesystem;

void percorrer_pasta(const fs::path& raiz, const std::vector<fs::path>& excluidas, const AoArquivo& ao_arquivo,
                     Percurso percurso) {
    // Relative paths still to walk; the next one is at the back.
    std::vector<fs::path> pendentes{fs::path{}};
    while (!pendentes.empty()) {
        const fs::path relativa = std::move(pendentes.back());
        pendentes.pop_back();
        // The root is the empty relative path, so the callback receives an empty folder path for
        // the root's own files.
        const fs::path pasta = relativa.empty() ? raiz : raiz / relativa;
        if (std::find(excluidas.begin(), excluidas.end(), pasta) != excluidas.end()) continue;

        // The whole listing first: a folder whose listing breaks off counts as unlistable.
        std::vector<fs::directory_entry> arquivos;
        std::vector<fs::path> subpastas;
        std::error_code ec;
        fs::directory_iterator it(pasta, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code e;
            // If the type check fails, `is_directory` returns false, so an entry whose type cannot
            // be read reaches the callback as a file.
            if (!it->is_directory(e)) {
                arquivos.push_back(*it);
            } else if (percurso == Percurso::destino && !plataforma::pasta_sem_link(it->path())) {
                arquivos.push_back(*it);
            } else if (!it->is_symlink(e)) {
                subpastas.push_back(relativa / it->path().filename());
            }
        }
        // A listing error, whether on opening or part-way through, drops the folder's gathered
        // files as well as everything below it.
        if (ec) continue;

        for (const fs::directory_entry& arquivo : arquivos) ao_arquivo(relativa, arquivo);
        // Reversed so that the first listed sub-folder ends up at the back and is popped next.
        pendentes.insert(pendentes.end(), subpastas.rbegin(), subpastas.rend());
    }
}

}  // namespace halvora
