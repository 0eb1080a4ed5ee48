#pragma once
// The top-down walk shared by the collection and the compaction.
#include <filesystem>
#include <functional>

namespace halvora {

// Called once for each entry that is not a folder, with its folder's path relative to the root.
using AoArquivo =
    std::function<void(const std::filesystem::path& pasta_relativa, const std::filesystem::directory_entry& arquivo)>;

// Walks `raiz` top-down and depth-first: a folder's files before its sub-folders, which are
// taken in the order the platform lists them. A folder that cannot be listed is passed over
// with everything below it; links to folders are not followed; the folder `excluida` (when not
// empty, compared as given, so pass both in canonical form) is left out. An exception thrown by
// `ao_arquivo` ends the walk.
void percorrer_pasta(const std::filesystem::path& raiz, const std::filesystem::path& excluida,
                     const AoArquivo& ao_arquivo);

}  // namespace halvora
