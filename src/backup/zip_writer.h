#pragma once
// One ZIP archive being written: deflated entries with the files' own dates and names in
// code page 437 or UTF-8. libzip reads and compresses the files only when the archive closes.
#include <cstdint>
#include <filesystem>
#include <string>

struct zip;

namespace halvora {

class EscritorZip {
public:
    // Replaces any file at `arquivo`, but only when fechar() succeeds. Throws std::runtime_error.
    explicit EscritorZip(const std::filesystem::path& arquivo);
    // An archive never closed is dropped and leaves the disk as it was.
    ~EscritorZip();
    EscritorZip(const EscritorZip&) = delete;
    EscritorZip& operator=(const EscritorZip&) = delete;

    // Adds `arquivo` as the entry `nome` (UTF-8, forward slashes) and returns its size in bytes.
    // Throws std::runtime_error when the file cannot be read or its modification time does not
    // fit the entry's date fields (before 1980 or after 2107, local time); nothing is added then.
    std::uint64_t adicionar(const std::filesystem::path& arquivo, const std::string& nome);

    // Compresses every entry and writes the archive, even one without entries.
    // Throws std::runtime_error.
    void fechar();

private:
    void definir_compressao(std::uint64_t indice);

    std::filesystem::path caminho_;
    ::zip* za_ = nullptr;
    std::uint64_t entradas_ = 0;
};

}  // namespace halvora
