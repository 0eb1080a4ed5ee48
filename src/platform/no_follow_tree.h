#pragma once
// Listing and removing inside a backup folder without ever going through a link: a symbolic
// link (or, on Windows, any reparse point such as a junction) is seen and removed as itself,
// never as what it points to. The POSIX side works through folder descriptors opened with
// O_NOFOLLOW, so an entry swapped for a link while the work goes on is not followed either.
#include <string>
#include <vector>

namespace halvora::plataforma {

enum class TipoEntrada {
    pasta,    // a real folder
    arquivo,  // a regular file
    outro,    // a link, a reparse point, a device, a FIFO...
};

struct Entrada {
    std::string nome;  // UTF-8 on Windows, the name's bytes elsewhere
    TipoEntrada tipo;
};

// The entries of the folder `pasta` (UTF-8 path), typed without following links. Throws
// std::runtime_error (a readable what()) when `pasta` is itself a link, is not a folder or
// cannot be listed.
std::vector<Entrada> listar_sem_seguir(const std::string& pasta);

// Removes the entry `nome` of the folder `pasta` and, when it is a folder, all it holds.
// Read-only files and folders are made writable first. Throws std::runtime_error at the
// first failure (what was removed before it stays removed).
void remover_sem_seguir(const std::string& pasta, const std::string& nome);

}  // namespace halvora::plataforma
