#pragma once
// Files that the agent reads and writes in a destination by name (the archive and its
// entries), never through a link (a reparse point on Windows) at that name: others may
// write to a destination.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace halvora::plataforma {

// A new file for the owner only (0600). An entry already at the name (a file left by a
// killed process, a planted link) is removed first, never opened. Throws std::system_error.
class ArquivoNovo {
public:
    explicit ArquivoNovo(const std::filesystem::path& caminho);
    ~ArquivoNovo();
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    // Each returns the failure, or an empty code.
    std::error_code gravar(const void* dados, std::size_t n);
    std::error_code posicionar(std::uint64_t posicao);
    std::error_code cortar(std::uint64_t tamanho);
    std::error_code fechar();

private:
    std::intptr_t h_;
};

// A regular file opened for reading; a link, a folder, a FIFO or a device at the name is
// refused without being opened through (a FIFO never blocks).
class ArquivoLido {
public:
    ArquivoLido(const std::filesystem::path& caminho, std::error_code& ec);
    ~ArquivoLido();
    ArquivoLido(const ArquivoLido&) = delete;
    ArquivoLido& operator=(const ArquivoLido&) = delete;

    // Up to `n` bytes from `posicao`; fewer only at the end of the file.
    std::size_t ler(std::uint64_t posicao, void* destino, std::size_t n, std::error_code& ec);

private:
    std::intptr_t h_;
};

// Renames `de` to `para` only when nothing is at `para`: false, leaving both as they are,
// when something is. Throws std::system_error on any other failure.
bool renomear_sem_substituir(const std::filesystem::path& de, const std::filesystem::path& para);

}  // namespace halvora::plataforma
