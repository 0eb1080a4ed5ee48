#include "backup/parallel_deflate.h"

#include "platform/destination_file.h"
#include "runtime/utf8_path.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <system_error>

namespace halvora {

namespace {

// Deflate's window: how far back a piece's matches may reach into the piece before it.
constexpr std::size_t JANELA = 32768;
// Files queued ahead of the writer; each costs only its path until a worker reaches it.
constexpr std::size_t MAXIMO_ARQUIVOS_NA_FILA = 256;
constexpr int NIVEL = 6;

std::uint64_t numero_de_pedacos(std::uint64_t tamanho) {
    return tamanho <= TAMANHO_PEDACO ? 1 : (tamanho + TAMANHO_PEDACO - 1) / TAMANHO_PEDACO;
}

// Above both libraries' worst case for `n` input bytes, a sync flush included.
std::size_t cota_saida(std::size_t n) { return n + n / 256 + 1024; }

struct Compressores {
    libdeflate_compressor* inteiro = nullptr;
    z_stream em_pedacos{};
    bool zlib_pronto = false;

    Compressores() {
        inteiro = libdeflate_alloc_compressor(NIVEL);
        zlib_pronto = deflateInit2(&em_pedacos, NIVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Compressores() {
        if (inteiro) libdeflate_free_compressor(inteiro);
        if (zlib_pronto) deflateEnd(&em_pedacos);
    }
    Compressores(const Compressores&) = delete;
    Compressores& operator=(const Compressores&) = delete;
};

struct FalhaDoPedaco {
    std::string texto;
};

[[noreturn]] void falhar(const std::filesystem::path& arquivo, const std::string& motivo) {
    throw FalhaDoPedaco{texto(arquivo) + ": " + motivo};
}

}  // namespace

struct DeflateParalelo::Arquivo {
    std::filesystem::path caminho;
    std::uint64_t tamanho = 0;
    std::uint64_t pedacos = 1;
    std::uint64_t entregues = 0;                    // pieces taken by proximo()
    std::map<std::uint64_t, PedacoDeflate> prontos;  // done, not yet taken
    bool falhou = false;
    bool descartado = false;  // left the queue: pieces still in work are dropped
};

struct DeflateParalelo::Tarefa {
    std::shared_ptr<Arquivo> arquivo;
    std::uint64_t indice = 0;
    std::size_t tamanho = 0;  // input bytes, without the dictionary
    std::size_t reserva = 0;
};

namespace {

std::size_t tamanho_do_pedaco(std::uint64_t total, std::uint64_t pedacos, std::uint64_t indice) {
    if (pedacos == 1) return static_cast<std::size_t>(total);
    return indice + 1 < pedacos ? TAMANHO_PEDACO : static_cast<std::size_t>(total - indice * TAMANHO_PEDACO);
}

std::size_t custo(std::size_t entrada, std::uint64_t indice) {
    return entrada + (indice > 0 ? JANELA : 0) + cota_saida(entrada);
}

// Reads the piece with the window before it, checking that the file still has the size it
// was queued with: the archive must never claim a size or a CRC that its data does not have.
void ler_pedaco(const std::filesystem::path& caminho, std::uint64_t inicio, std::size_t n, bool ultimo,
                unsigned char* destino) {
    // Never through a link at the name: the run folder may lie in a shared destination.
    std::error_code ec;
    plataforma::ArquivoLido in(caminho, ec);
    if (ec == std::errc::invalid_argument || ec == std::errc::too_many_symbolic_link_levels)
        falhar(caminho, "não é um arquivo comum");
    if (ec) falhar(caminho, "não foi possível abrir o arquivo: " + ec.message());
    const bool curto = in.ler(inicio, destino, n, ec) != n;
    if (ec) falhar(caminho, "erro de leitura");
    unsigned char depois;
    const bool sobrou = !curto && ultimo && in.ler(inicio + n, &depois, 1, ec) != 0;
    if (ec) falhar(caminho, "erro de leitura");
    if (curto || sobrou) falhar(caminho, "o arquivo mudou de tamanho durante a compactação");
}

// Whether the piece's first 64 KiB fail to shrink by 1/64: libdeflate answers 0 when its
// output does not fit the room it is given.
bool incompressivel(libdeflate_compressor* c, const unsigned char* dados, std::size_t n, unsigned char* rascunho) {
    const std::size_t amostra = std::min<std::size_t>(n, 65536);
    return libdeflate_deflate_compress(c, dados, amostra, rascunho, amostra - amostra / 64) == 0;
}

// Data that does not compress comes out of libdeflate as stored blocks only, each starting on
// a byte: clearing the last one's BFINAL bit lets the next piece's stream follow. False, with
// nothing changed, when the stream holds any other kind of block.
bool sem_bloco_final(unsigned char* d, std::size_t n) {
    std::size_t pos = 0, ultimo = n;
    while (pos < n && ultimo == n) {
        // BTYPE 00 and the zero bits up to the byte's end; then LEN and its complement.
        if ((d[pos] & 0xFE) != 0 || n - pos < 5) return false;
        const unsigned len = d[pos + 1] | (d[pos + 2] << 8), nlen = d[pos + 3] | (d[pos + 4] << 8);
        if ((len ^ nlen) != 0xFFFF) return false;
        if (d[pos] & 1) ultimo = pos;
        pos += 5 + len;
    }
    if (ultimo == n || pos != n) return false;
    d[ultimo] &= 0xFE;
    return true;
}

// libdeflate, which is the faster, takes a whole file, the last piece of a larger one (which
// ends the stream) and any piece that does not compress; zlib takes the others, since only it
// can continue a stream: the 32 KiB before the piece as dictionary, and a sync flush.
PedacoDeflate comprimir(const std::filesystem::path& caminho, std::uint64_t pedacos, std::uint64_t indice,
                        std::size_t n, Compressores& c) {
    const std::size_t janela = indice > 0 ? JANELA : 0;
    const bool ultimo = indice + 1 == pedacos;
    const auto entrada = std::make_unique_for_overwrite<unsigned char[]>(janela + n);
    ler_pedaco(caminho, indice * TAMANHO_PEDACO - janela, janela + n, ultimo, entrada.get());
    const unsigned char* dados = entrada.get() + janela;

    PedacoDeflate p;
    p.original = n;
    p.ultimo = ultimo;
    p.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, dados, n));
    if (!c.inteiro || !c.zlib_pronto) falhar(caminho, "falha na compressão");
    const std::size_t cota = std::max(cota_saida(n), libdeflate_deflate_compress_bound(c.inteiro, n));
    auto saida = std::make_unique_for_overwrite<unsigned char[]>(cota);
    bool pronto = false;
    if (ultimo || incompressivel(c.inteiro, dados, n, saida.get())) {
        p.tamanho = libdeflate_deflate_compress(c.inteiro, dados, n, saida.get(), cota);
        if (p.tamanho == 0) falhar(caminho, "falha na compressão");
        pronto = ultimo || sem_bloco_final(saida.get(), p.tamanho);
    }
    if (!pronto) {
        z_stream& z = c.em_pedacos;
        if (deflateReset(&z) != Z_OK ||
            (janela > 0 && deflateSetDictionary(&z, entrada.get(), static_cast<uInt>(janela)) != Z_OK))
            falhar(caminho, "falha na compressão");
        z.next_in = const_cast<unsigned char*>(dados);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = saida.get();
        z.avail_out = static_cast<uInt>(cota);
        // Room left over means the flush is complete.
        if (deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0 || z.avail_out == 0)
            falhar(caminho, "falha na compressão");
        p.tamanho = cota - z.avail_out;
    }
    // Compressible data leaves most of the buffer unused: keep only what holds the result.
    if (p.tamanho < cota / 2) {
        p.dados = std::make_unique_for_overwrite<unsigned char[]>(p.tamanho);
        std::memcpy(p.dados.get(), saida.get(), p.tamanho);
        p.reserva = p.tamanho;
    } else {
        p.dados = std::move(saida);
        p.reserva = cota;
    }
    return p;
}

}  // namespace

DeflateParalelo::DeflateParalelo(unsigned trabalhadores) {
    try {
        for (unsigned i = 0; i < std::max(trabalhadores, 1u); ++i) threads_.emplace_back([this] { trabalhar(); });
    } catch (...) {
        {
            const std::lock_guard l(m_);
            parar_ = true;
        }
        cv_trabalho_.notify_all();
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

DeflateParalelo::~DeflateParalelo() {
    {
        const std::lock_guard l(m_);
        parar_ = true;
    }
    cv_trabalho_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void DeflateParalelo::adicionar(const std::filesystem::path& arquivo, std::uint64_t tamanho) {
    auto a = std::make_shared<Arquivo>();
    a->caminho = arquivo;
    a->tamanho = tamanho;
    a->pedacos = numero_de_pedacos(tamanho);
    {
        const std::lock_guard l(m_);
        fila_.push_back(std::move(a));
    }
    cv_trabalho_.notify_one();
}

bool DeflateParalelo::cheio() const {
    const std::lock_guard l(m_);
    return fila_.size() >= MAXIMO_ARQUIVOS_NA_FILA;
}

bool DeflateParalelo::vazio() const {
    const std::lock_guard l(m_);
    return fila_.empty();
}

bool DeflateParalelo::pronto() const {
    const std::lock_guard l(m_);
    return !fila_.empty() && fila_.front()->prontos.count(fila_.front()->entregues) > 0;
}

PedacoDeflate DeflateParalelo::proximo() {
    std::unique_lock l(m_);
    cv_pronto_.wait(l, [&] { return fila_.front()->prontos.count(fila_.front()->entregues) > 0; });
    Arquivo& a = *fila_.front();
    const auto it = a.prontos.find(a.entregues);
    PedacoDeflate p = std::move(it->second);
    a.prontos.erase(it);
    ++a.entregues;
    reservado_ -= p.reserva;
    if (p.ultimo || !p.erro.empty()) {
        // A failed file's later pieces are of no use to anyone.
        for (const auto& [indice, resto] : a.prontos) reservado_ -= resto.reserva;
        a.prontos.clear();
        a.descartado = true;
        fila_.pop_front();
        if (arquivo_a_reservar_ > 0) {
            --arquivo_a_reservar_;
        } else {
            pedaco_a_reservar_ = 0;
        }
    }
    l.unlock();
    cv_trabalho_.notify_all();
    return p;
}

bool DeflateParalelo::pode_reservar() const {
    if (arquivo_a_reservar_ >= fila_.size()) return false;
    const Arquivo& a = *fila_[arquivo_a_reservar_];
    const std::size_t n = tamanho_do_pedaco(a.tamanho, a.pedacos, pedaco_a_reservar_);
    // With nothing else held, even a piece above the budget goes, or nothing would move.
    return reservado_ == 0 || reservado_ + custo(n, pedaco_a_reservar_) <= ORCAMENTO_BYTES;
}

DeflateParalelo::Tarefa DeflateParalelo::reservar() {
    Tarefa t;
    t.arquivo = fila_[arquivo_a_reservar_];
    t.indice = pedaco_a_reservar_;
    t.tamanho = tamanho_do_pedaco(t.arquivo->tamanho, t.arquivo->pedacos, t.indice);
    t.reserva = custo(t.tamanho, t.indice);
    reservado_ += t.reserva;
    // Past a failed piece the file is never written, so its other pieces are not read.
    if (++pedaco_a_reservar_ == t.arquivo->pedacos || t.arquivo->falhou) {
        ++arquivo_a_reservar_;
        pedaco_a_reservar_ = 0;
    }
    return t;
}

void DeflateParalelo::trabalhar() {
    Compressores compressores;
    std::unique_lock l(m_);
    for (;;) {
        cv_trabalho_.wait(l, [&] { return parar_ || pode_reservar(); });
        if (parar_) return;
        Tarefa t = reservar();
        const Arquivo& a = *t.arquivo;
        l.unlock();
        PedacoDeflate p;
        try {
            p = comprimir(a.caminho, a.pedacos, t.indice, t.tamanho, compressores);
        } catch (const FalhaDoPedaco& f) {
            p.erro = f.texto;
        } catch (const std::exception& e) {
            p.erro = texto(a.caminho) + ": " + e.what();
        }
        l.lock();
        reservado_ -= t.reserva;
        if (t.arquivo->descartado) continue;
        if (!p.erro.empty()) {
            p.reserva = 0;
            p.dados.reset();
            t.arquivo->falhou = true;
        }
        reservado_ += p.reserva;
        const bool esperado = fila_.front() == t.arquivo && t.arquivo->entregues == t.indice;
        t.arquivo->prontos.emplace(t.indice, std::move(p));
        if (esperado) cv_pronto_.notify_one();
        cv_trabalho_.notify_all();
    }
}

std::uint32_t juntar_crc(std::uint32_t crc1, std::uint32_t crc2, std::uint64_t tamanho2) {
    return static_cast<std::uint32_t>(crc32_combine(crc1, crc2, static_cast<z_off_t>(tamanho2)));
}

}  // namespace halvora
