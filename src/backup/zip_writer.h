#pragma once
// One ZIP archive being written: deflated entries (level 6) with the files' own dates and
// names in code page 437 or UTF-8, ZIP64 fields where a value needs them, no encryption.
// Files are compressed on every core while they are being added; the entries go to disk in
// the order they were added, as soon as each one is ready.
#include "backup/parallel_deflate.h"
#include "platform/destination_file.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace halvora {

class EscritorZip {
public:
    // Starts a temporary file beside `arquivo`, for the owner only and never through a link
    // at its name; the archive takes its place (replacing any file there) only in fechar().
    // Throws std::runtime_error when it cannot be created.
    explicit EscritorZip(const std::filesystem::path& arquivo);
    // An archive never closed is dropped and leaves the disk as it was.
    ~EscritorZip();
    EscritorZip(const EscritorZip&) = delete;
    EscritorZip& operator=(const EscritorZip&) = delete;

    // Queues `arquivo` as the entry `nome` (UTF-8, forward slashes) and returns its size in
    // bytes. Throws std::runtime_error, queueing nothing, when the file is not a regular file,
    // cannot be examined, its modification time does not fit the entry's date fields (before
    // 1980 or after 2107, local time) or its name is too long. Also throws the failure
    // of an entry added earlier, once it is known (the file could not be read, or changed
    // size while it was being compressed); nothing may be added after a failure.
    std::uint64_t adicionar(const std::filesystem::path& arquivo, const std::string& nome);

    // Writes every entry still queued, up to the first that fails, then the central directory,
    // and puts the archive in place: after a failure it holds the entries before the failing
    // one. Then throws that entry's failure, if any. Throws std::runtime_error, leaving no
    // archive, when the archive itself cannot be written or put in place. An archive that is
    // not complete (an entry failed, or the caller stopped adding for a failure of its own:
    // `completo` false) never replaces a file already at its path, another agent's complete
    // archive say; it is dropped instead.
    void fechar(bool completo = true);

private:
    struct Entrada;
    void receber(bool esperar);
    void gravar_pedaco(PedacoDeflate p);
    void gravar(const void* dados, std::size_t n);
    void posicionar(std::uint64_t posicao);
    [[noreturn]] void falha_de_gravacao(const std::error_code& ec);
    void finalizar(bool completo);
    void descartar() noexcept;

    std::filesystem::path caminho_;
    std::filesystem::path temporario_;
    std::unique_ptr<plataforma::ArquivoNovo> saida_;
    std::uint64_t posicao_ = 0;
    // End of the last whole entry: where the central directory goes.
    std::uint64_t fim_das_inteiras_ = 0;
    std::deque<Entrada> na_fila_;
    std::string diretorio_;
    std::uint64_t inteiras_ = 0;
    std::optional<std::string> falha_;
    bool escrita_falhou_ = false;
    std::unique_ptr<DeflateParalelo> deflate_;
    bool fechado_ = false;
};

}  // namespace halvora
