#pragma once
// Copying files into a backup destination. Other accounts may write to a destination (a
// network share), so no link (no reparse point on Windows) below the destination root is
// ever followed there, and what the agent makes is private to its user.
#include <filesystem>
#include <memory>

namespace halvora::plataforma {

// A folder of a destination, held open where the OS allows it, so that what is made in it
// stays in it even if someone renames a folder above it meanwhile.
class PastaDestino {
public:
    // An existing folder taken as it is: the destination root as configured, where a link is
    // the user's own choice and is followed. Throws std::system_error.
    static PastaDestino raiz(const std::filesystem::path& caminho);

    // The folder `relativa` (one or more names) inside this one; each missing one is created
    // for the owner only (0700), and an existing one of ours is made so. An entry already
    // there is taken only when it is a real folder, never a link or a reparse point.
    // Throws std::system_error; for a link or a reparse point its code equals
    // std::errc::too_many_symbolic_link_levels.
    PastaDestino subpasta(const std::filesystem::path& relativa) const;

    // Copies the regular file `origem` here under `nome`. An entry already at that name (an
    // earlier copy, a planted link) is removed and a new file is made, so nothing is ever
    // written through a link. The copy streams, keeps the modification time (to the
    // nanosecond where the file system does) and the owner's permission bits, with nothing
    // for group and others (the attributes on Windows, read-only included). A copy that
    // fails half-way is removed. Returns false on any failure.
    bool copiar(const std::filesystem::path& origem, const std::filesystem::path& nome) const;

    const std::filesystem::path& caminho() const;

    ~PastaDestino();
    PastaDestino(PastaDestino&&) noexcept;
    PastaDestino& operator=(PastaDestino&&) noexcept;

private:
    struct Estado;
    explicit PastaDestino(std::unique_ptr<Estado> e);
    std::unique_ptr<Estado> estado_;
};

// The same copy into the folder that holds `destino` (which is taken as it is).
bool copiar_arquivo(const std::filesystem::path& origem, const std::filesystem::path& destino);

// Whether the entry at `p` is itself a regular file: a link, a reparse point, a folder, a
// FIFO or a device is not (nothing is followed).
bool arquivo_comum_sem_link(const std::filesystem::path& p);

// Whether the entry at `p` is itself a folder and not a link or a reparse point.
bool pasta_sem_link(const std::filesystem::path& p);

}  // namespace halvora::plataforma
