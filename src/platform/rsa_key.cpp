/*
 * Reads an unencrypted RSA private key out of PEM text. It finds and decodes the base64 block,
 * then walks the DER with a small cursor-style reader. A PKCS#8 block is unwrapped to its inner
 * PKCS#1 structure once the algorithm is confirmed as rsaEncryption. A PKCS#1 block is read
 * directly into the eight key numbers. Every step reads elements in order and fails on a wrong
 * tag, a truncated length or leftover bytes.
 */
#include "platform/rsa_key.h"

#include "runtime/base64.h"

#include <string_view>

namespace halvora::plataforma {

namespace {

// DER: tag, length, contents. Only what an RSA private key uses.
constexpr unsigned char INTEIRO = 0x02, OCTETOS = 0x04, NULO = 0x05, OID = 0x06, SEQUENCIA = 0x30;
// 1.2.840.113549.1.1.1, rsaEncryption
constexpr std::string_view OID_RSA("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9);

// Each successful read consumes one element from the front of the view, and a failed tag or length
// check leaves the position where it was.
class LeitorDer {
public:
    explicit LeitorDer(std::string_view dados) : resto_(dados) {}

    // The contents of the next element when it has this tag; nothing otherwise.
    std::optional<std::string_view> ler(unsigned char tag) {
        if (resto_.size() < 2 || static_cast<unsigned char>(resto_[0]) != tag) return std::nullopt;
        size_t tamanho = static_cast<unsigned char>(resto_[1]);
        size_t cabecalho = 2;
        // Long form: the low seven bits count the length bytes that follow, so 0x82 0x01 0x00
        // gives 256 content bytes after a four-byte header.
        if (tamanho & 0x80) {
            const size_t bytes = tamanho & 0x7f;
            if (bytes == 0 || bytes > 4 || resto_.size() < 2 + bytes) return std::nullopt;
            tamanho = 0;
            for (size_t i = 0; i < bytes; ++i) tamanho = (tamanho << 8) | static_cast<unsigned char>(resto_[2 + i]);
            cabecalho += bytes;
        }
        // Subtracting keeps cabecalho + tamanho from overflowing, and resto_ already holds at
        // least cabecalho bytes here.
        if (resto_.size() - cabecalho < tamanho) return std::nullopt;
        const std::string_view conteudo = resto_.substr(cabecalho, tamanho);
        resto_.remove_prefix(cabecalho + tamanho);
        return conteudo;
    }

    // A non-negative INTEGER, without its leading zero bytes.
    std::optional<std::string> inteiro() {
        const auto v = ler(INTEIRO);
        // A set high bit would make the INTEGER negative.
        if (!v || v->empty() || (static_cast<unsigned char>((*v)[0]) & 0x80)) return std::nullopt;
        std::string_view s = *v;
        while (s.size() > 1 && s[0] == '\0') s.remove_prefix(1);
        return std::string(s);
    }

    bool vazio() const { return resto_.empty(); }

private:
    std::string_view resto_;
};

// RSAPrivateKey: version 0 (two primes), n, e, d, p, q, dp, dq, qinv.
std::optional<ChaveRsa> ler_pkcs1(std::string_view der) {
    LeitorDer externo(der);
    const auto corpo = externo.ler(SEQUENCIA);
    if (!corpo || !externo.vazio()) return std::nullopt;
    LeitorDer l(*corpo);
    const auto versao = l.inteiro();
    // Stripping always keeps the last byte, so version 0 arrives as exactly one zero byte.
    if (!versao || *versao != std::string(1, '\0')) return std::nullopt;
    ChaveRsa k;
    // The list follows the order of fields in the structure, and any missing or malformed one
    // fails the whole key.
    for (std::string* campo : {&k.n, &k.e, &k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qinv}) {
        auto v = l.inteiro();
        if (!v) return std::nullopt;
        *campo = std::move(*v);
    }
    if (!l.vazio()) return std::nullopt;
    return k;
}

// PrivateKeyInfo: version, AlgorithmIdentifier, OCTET STRING holding the key.
LeituraChaveRsa ler_pkcs8(std::string_view der) {
    LeitorDer externo(der);
    const auto corpo = externo.ler(SEQUENCIA);
    if (!corpo || !externo.vazio()) return {};
    LeitorDer l(*corpo);
    // Only the version's form is checked, not its value.
    const auto versao = l.inteiro();
    const auto algoritmo = l.ler(SEQUENCIA);
    if (!versao || !algoritmo) return {};
    LeitorDer alg(*algoritmo);
    const auto oid = alg.ler(OID);
    if (!oid) return {};
    // Only an unknown algorithm is reported as nao_rsa; every other failure keeps the default
    // ilegivel.
    if (*oid != OID_RSA) return {std::nullopt, ErroChaveRsa::nao_rsa};
    // The algorithm parameters may be absent or a single NULL, and nothing may follow them.
    if (!alg.vazio() && (!alg.ler(NULO) || !alg.vazio())) return {};
    const auto chave = l.ler(OCTETOS);
    if (!chave) return {};
    // A failure inside the inner key also comes back as ilegivel.
    return {ler_pkcs1(*chave)};
}

// The base64 between "-----BEGIN <rotulo>-----" and its END line; nothing without both.
std::optional<std::string> bloco_pem(const std::string& pem, const std::string& rotulo) {
    const std::string inicio = "-----BEGIN " + rotulo + "-----";
    const std::string fim = "-----END " + rotulo + "-----";
    const size_t a = pem.find(inicio);
    if (a == std::string::npos) return std::nullopt;
    const size_t corpo = a + inicio.size();
    const size_t b = pem.find(fim, corpo);
    if (b == std::string::npos) return std::nullopt;
    std::string texto;
    for (size_t i = corpo; i < b; ++i) {
        const char c = pem[i];
        // Headers ("Proc-Type: 4,ENCRYPTED") mean an encrypted key: not readable here.
        if (c == ':') return std::nullopt;
        // Line breaks and other whitespace inside the block are dropped before decoding.
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') texto += c;
    }
    return base64_decodificar(texto);
}

}  // namespace

LeituraChaveRsa ler_chave_rsa_pem(const std::string& pem) {
    // PKCS#8 is tried first; the "RSA PRIVATE KEY" markers never contain the plain "BEGIN PRIVATE
    // KEY" text, so the two labels cannot be confused.
    if (const auto der = bloco_pem(pem, "PRIVATE KEY")) return ler_pkcs8(*der);
    if (const auto der = bloco_pem(pem, "RSA PRIVATE KEY")) return {ler_pkcs1(*der)};
    return {};
}

}  // namespace halvora::plataforma
