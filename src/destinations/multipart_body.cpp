/*
 * Builds a multipart/related body from a JSON metadata part and one file, handing it to curl piece
 * by piece through ler. The constructor picks a random boundary, takes the file's size, opens it,
 * and prebuilds the text before and after the file bytes; tamanho adds the three lengths. ler
 * walks these three regions in order, tracked by a single count of bytes already sent.
 */
#include "destinations/multipart_body.h"

#include "platform/crypto.h"
#include "runtime/utf8_path.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace halvora {

namespace {

// Random, so that no file's content can hold the delimiter by accident.
std::string nova_fronteira() {
    // 16 random bytes become 32 hex digits after the prefix, two digits per byte, high nibble
    // first.
    unsigned char bytes[16];
    bytes_aleatorios(bytes, sizeof bytes);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s = "halvora_";
    for (unsigned char b : bytes) {
        s += HEX[b >> 4];
        s += HEX[b & 15];
    }
    return s;
}

// Copies what of `parte` lies at `posicao` and after into the buffer.
size_t copiar_de(const std::string& parte, long long posicao, char* destino, size_t max) {
    // Requires posicao to be within parte; the caller only passes offsets inside the region being
    // sent.
    const size_t n = std::min(max, parte.size() - static_cast<size_t>(posicao));
    std::memcpy(destino, parte.data() + posicao, n);
    return n;
}

}  // namespace

CorpoMultipart::CorpoMultipart(const std::string& metadados_json, const std::string& caminho_arquivo)
    : fronteira_(nova_fronteira()) {
    const std::filesystem::path p = caminho(caminho_arquivo);
    std::error_code ec;
    // The size is taken before opening and fixed here, so tamanho() stays constant for the
    // Content-Length even if the file changes while sending.
    const std::uintmax_t tamanho = std::filesystem::file_size(p, ec);
    if (ec) throw std::runtime_error("não foi possível ler o arquivo: " + ec.message());
    arquivo_.open(p, std::ios::binary);
    if (!arquivo_.is_open()) throw std::runtime_error("não foi possível abrir o arquivo para leitura");
    tamanho_arquivo_ = static_cast<long long>(tamanho);
    inicio_ = "--" + fronteira_ + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadados_json +
              "\r\n--" + fronteira_ + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    fim_ = "\r\n--" + fronteira_ + "--\r\n";
}

std::string CorpoMultipart::tipo_conteudo() const { return "multipart/related; boundary=" + fronteira_; }

long long CorpoMultipart::tamanho() const {
    return static_cast<long long>(inicio_.size()) + tamanho_arquivo_ + static_cast<long long>(fim_.size());
}

// One call never crosses from one region to the next, so it may return fewer than max bytes; curl
// just calls again. Example: a 200-byte start, a 1000-byte file and a 40-byte end give 200, then
// up to 1000, then 40, then 0, which curl takes as the end of the body.
size_t CorpoMultipart::ler(char* destino, size_t max) {
    const long long fim_inicio = static_cast<long long>(inicio_.size());
    const long long fim_arquivo = fim_inicio + tamanho_arquivo_;
    size_t n = 0;
    if (enviados_ < fim_inicio) {
        n = copiar_de(inicio_, enviados_, destino, max);
    } else if (enviados_ < fim_arquivo) {
        const auto pedir = static_cast<std::streamsize>(std::min<long long>(static_cast<long long>(max),
                                                                             fim_arquivo - enviados_));
        // Never asks past the size taken at construction, so a file that grew is sent only up to
        // its old length.
        const std::streamsize lidos = arquivo_.rdbuf()->sgetn(destino, pedir);
        // A file cut short while it is sent would otherwise reach Drive silently truncated.
        if (lidos <= 0) throw std::runtime_error("o arquivo ficou menor durante o envio");
        n = static_cast<size_t>(lidos);
    } else if (enviados_ < tamanho()) {
        n = copiar_de(fim_, enviados_ - fim_arquivo, destino, max);
    }
    enviados_ += static_cast<long long>(n);
    return n;
}

}  // namespace halvora
