#pragma once
// The top-down walk shared by the collection and the compaction.
#include <filesystem>
#include <functional>
#include <vector>

namespace halvora {

// Called once for each entry that is not a folder, with its folder's path relative to the root.
using AoArquivo =
    std::function<void(const std::filesystem::path& pasta_relativa, const std::filesystem::directory_entry& arquivo)>;

enum class Percurso {
    // The user's own folders: a link to a folder is passed over, a directory junction walked.
    fontes,
    // A backup destination, which others may write to: no link or reparse point is followed,
    // and every entry that is not a real folder (a link to a folder included) reaches
    // `ao_arquivo`, which takes only regular files.
    destino,
};

// Walks `raiz` top-down and depth-first: a folder's files before its sub-folders, which are
// taken in the order the platform lists them. A folder that cannot be listed is passed over
// with everything below it; links to folders are not followed; the folders `excluidas`
// (compared as given, so pass them and the root in canonical form) are left out. An exception
// thrown by `ao_arquivo` ends the walk.
void percorrer_pasta(const std::filesystem::path& raiz, const std::vector<std::filesystem::path>& excluidas,
                     const AoArquivo& ao_arquivo, Percurso percurso = Percurso::fontes);

}  // namespace halvora
