/*
 * Reads the PEM text from memory into a key, which must be RSA. Signs with SHA-256 through the
 * one-shot digest-sign call, into a buffer sized to the key's largest signature and then trimmed
 * to the length written. Randomness comes straight from RAND_bytes.
 */
#include "platform/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace halvora {

namespace {

// An encrypted key must fail here, not stop the agent at a terminal password prompt.
int sem_senha(char*, int, int, void*) { return -1; }

}  // namespace

std::string assinar_rs256(const std::string& pem, const std::string& dados) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                        &BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, sem_senha, nullptr) : nullptr, &EVP_PKEY_free);
    // Drops the errors queued by a failed or partial read, so they do not linger on this thread's
    // queue and show up in later OpenSSL calls.
    ERR_clear_error();
    if (!chave) throw std::runtime_error("a chave privada do arquivo de credencial não pôde ser lida");
    if (EVP_PKEY_get_base_id(chave.get()) != EVP_PKEY_RSA)
        throw std::runtime_error("a chave privada do arquivo de credencial não é RSA");

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // This gives the largest possible signature; for a 2048-bit RSA key it is 256 bytes.
    std::string assinatura(static_cast<size_t>(EVP_PKEY_get_size(chave.get())), '\0');
    size_t tamanho = assinatura.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, chave.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tamanho,
                       reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("não foi possível assinar com a chave do arquivo de credencial");
    }
    assinatura.resize(tamanho);
    return assinatura;
}

void bytes_aleatorios(unsigned char* destino, std::size_t n) {
    if (RAND_bytes(destino, static_cast<int>(n)) != 1) throw std::runtime_error("falha ao gerar números aleatórios");
}

}  // namespace halvora
