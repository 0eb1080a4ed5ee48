#pragma once
// Deflates queued files on a pool of threads and hands the results back in queue order, so
// that an archive keeps the walk's order of entries while every core compresses.
//
// A file of up to TAMANHO_PEDACO bytes is one piece, deflated whole by libdeflate at level 6.
// A larger file is cut into pieces of that size whose deflate streams join into one: the last
// piece and those that do not compress go through libdeflate (stored blocks, the last one's
// final bit cleared), the others through zlib at level 6, with the 32 KiB before the piece as
// dictionary and a sync flush. The bytes being read, compressed or waiting for the writer
// never exceed ORCAMENTO_BYTES (save a single piece larger than the rest of the budget),
// whatever the file sizes.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvora {

constexpr std::size_t TAMANHO_PEDACO = std::size_t{4} << 20;
constexpr std::size_t ORCAMENTO_BYTES = std::size_t{32} << 20;

struct PedacoDeflate {
    std::unique_ptr<unsigned char[]> dados;  // raw deflate
    std::size_t tamanho = 0;
    std::uint32_t crc = 0;        // CRC-32 of this piece's input alone
    std::uint64_t original = 0;   // this piece's input bytes
    bool ultimo = false;          // the file's last piece
    std::string erro;             // when set, the file failed here and nothing more of it comes
    std::size_t reserva = 0;      // budget held until the piece is taken
};

class DeflateParalelo {
public:
    explicit DeflateParalelo(unsigned trabalhadores);
    // Stops the workers; what is still queued is dropped.
    ~DeflateParalelo();
    DeflateParalelo(const DeflateParalelo&) = delete;
    DeflateParalelo& operator=(const DeflateParalelo&) = delete;

    // Queues a file of `tamanho` bytes. A file found longer or shorter than that fails.
    void adicionar(const std::filesystem::path& arquivo, std::uint64_t tamanho);
    // Take pieces before adding more.
    bool cheio() const;
    bool vazio() const;
    // Whether the next piece in order is ready, so that proximo() would not wait.
    bool pronto() const;
    // The next piece in order, waiting for it. Requires !vazio().
    PedacoDeflate proximo();

private:
    struct Arquivo;
    struct Tarefa;
    void trabalhar();
    bool pode_reservar() const;
    Tarefa reservar();

    mutable std::mutex m_;
    std::condition_variable cv_trabalho_;
    std::condition_variable cv_pronto_;
    // Files not yet wholly taken, in order; the next piece to hand out is piece
    // `pedaco_a_reservar_` of `fila_[arquivo_a_reservar_]`.
    std::deque<std::shared_ptr<Arquivo>> fila_;
    std::size_t arquivo_a_reservar_ = 0;
    std::uint64_t pedaco_a_reservar_ = 0;
    std::size_t reservado_ = 0;
    bool parar_ = false;
    std::vector<std::thread> threads_;
};

// The CRC-32 of two runs of bytes joined, from the CRC of each and the second one's length.
std::uint32_t juntar_crc(std::uint32_t crc1, std::uint32_t crc2, std::uint64_t tamanho2);

}  // namespace halvora
