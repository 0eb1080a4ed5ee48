/*
 * Parses the PEM key into its RSA numbers with ler_chave_rsa_pem, packs them into a full private
 * key blob, imports that into a CNG RSA key, and signs a SHA-256 digest with PKCS#1 v1.5 padding.
 * The blob holding the private numbers is zeroed as soon as the import has been tried, whether it
 * worked or not. Small holder types close the algorithm, key and hash handles when they leave
 * scope, so every throw releases them.
 */
#include "platform/crypto.h"

#include "platform/rsa_key.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>
#include <vector>

namespace halvora {

namespace {

using plataforma::ChaveRsa;

// NTSTATUS values of zero or more mean success or information; negative values are errors.
bool ok(NTSTATUS s) { return s >= 0; }

// CNG wants each number at a fixed width, big-endian; DER gave them without leading zeros.
void anexar(std::vector<unsigned char>& blob, const std::string& numero, size_t largura) {
    // A number longer than its slot cannot belong to a key of this size, so the key is reported as
    // unreadable.
    if (numero.size() > largura) throw std::runtime_error("a chave privada do arquivo de credencial não pôde ser lida");
    // Example: dp of 127 bytes in a 128-byte slot gets one leading zero; e in a slot of its own
    // length gets none.
    blob.insert(blob.end(), largura - numero.size(), 0);
    blob.insert(blob.end(), numero.begin(), numero.end());
}

// BCRYPT_RSAFULLPRIVATE_BLOB: the header, then e, n, p, q, dp, dq, qinv, d. Wine refuses
// the legacy CryptoAPI blob and has no PKCS#8 decoder, so the key is unwrapped by hand.
std::vector<unsigned char> blob_privado(const ChaveRsa& k) {
    BCRYPT_RSAKEY_BLOB cabecalho{};
    cabecalho.Magic = BCRYPT_RSAFULLPRIVATE_MAGIC;
    // Size of the modulus in bits; a 256-byte n gives 2048.
    cabecalho.BitLength = static_cast<ULONG>(k.n.size() * 8);
    cabecalho.cbPublicExp = static_cast<ULONG>(k.e.size());
    cabecalho.cbModulus = static_cast<ULONG>(k.n.size());
    cabecalho.cbPrime1 = static_cast<ULONG>(k.p.size());
    cabecalho.cbPrime2 = static_cast<ULONG>(k.q.size());
    std::vector<unsigned char> blob(reinterpret_cast<const unsigned char*>(&cabecalho),
                                    reinterpret_cast<const unsigned char*>(&cabecalho) + sizeof cabecalho);
    anexar(blob, k.e, k.e.size());
    anexar(blob, k.n, k.n.size());
    anexar(blob, k.p, k.p.size());
    anexar(blob, k.q, k.q.size());
    // dp and qinv are padded to the length of p, dq to that of q, and d to that of n, because the
    // header's prime and modulus sizes tell CNG where each number ends.
    anexar(blob, k.dp, k.p.size());
    anexar(blob, k.dq, k.q.size());
    anexar(blob, k.qinv, k.p.size());
    anexar(blob, k.d, k.n.size());
    return blob;
}

// Frees the CNG handles on every path out.
struct Algoritmo {
    BCRYPT_ALG_HANDLE h = nullptr;
    ~Algoritmo() {
        if (h) BCryptCloseAlgorithmProvider(h, 0);
    }
};
struct Chave {
    BCRYPT_KEY_HANDLE h = nullptr;
    ~Chave() {
        if (h) BCryptDestroyKey(h);
    }
};
struct Hash {
    BCRYPT_HASH_HANDLE h = nullptr;
    ~Hash() {
        if (h) BCryptDestroyHash(h);
    }
};

std::vector<unsigned char> sha256(const std::string& dados) {
    Algoritmo alg;
    Hash hash;
    // SHA-256 gives exactly 32 bytes.
    std::vector<unsigned char> resumo(32);
    if (!ok(BCryptOpenAlgorithmProvider(&alg.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !ok(BCryptCreateHash(alg.h, &hash.h, nullptr, 0, nullptr, 0, 0)) ||
        !ok(BCryptHashData(hash.h, reinterpret_cast<PUCHAR>(const_cast<char*>(dados.data())),
                           static_cast<ULONG>(dados.size()), 0)) ||
        !ok(BCryptFinishHash(hash.h, resumo.data(), static_cast<ULONG>(resumo.size()), 0)))
        throw std::runtime_error("não foi possível assinar com a chave do arquivo de credencial");
    return resumo;
}

}  // namespace

std::string assinar_rs256(const std::string& pem, const std::string& dados) {
    const plataforma::LeituraChaveRsa lida = plataforma::ler_chave_rsa_pem(pem);
    if (!lida.chave) {
        throw std::runtime_error(lida.erro == plataforma::ErroChaveRsa::nao_rsa
                                     ? "a chave privada do arquivo de credencial não é RSA"
                                     : "a chave privada do arquivo de credencial não pôde ser lida");
    }
    std::vector<unsigned char> blob = blob_privado(*lida.chave);
    std::vector<unsigned char> resumo = sha256(dados);

    Algoritmo rsa;
    Chave chave;
    const bool importada =
        ok(BCryptOpenAlgorithmProvider(&rsa.h, BCRYPT_RSA_ALGORITHM, nullptr, 0)) &&
        ok(BCryptImportKeyPair(rsa.h, nullptr, BCRYPT_RSAFULLPRIVATE_BLOB, &chave.h, blob.data(),
                               static_cast<ULONG>(blob.size()), 0));
    // Wiped whether or not the import worked, before a throw could leave the private numbers in
    // freed memory.
    SecureZeroMemory(blob.data(), blob.size());
    if (!importada) throw std::runtime_error("a chave privada do arquivo de credencial não pôde ser lida");

    BCRYPT_PKCS1_PADDING_INFO preenchimento{BCRYPT_SHA256_ALGORITHM};
    ULONG tamanho = 0;
    // An RSA signature is as long as the modulus, so the byte length of n is enough room.
    std::string assinatura(lida.chave->n.size(), '\0');
    if (!ok(BCryptSignHash(chave.h, &preenchimento, resumo.data(), static_cast<ULONG>(resumo.size()),
                           reinterpret_cast<PUCHAR>(assinatura.data()), static_cast<ULONG>(assinatura.size()),
                           &tamanho, BCRYPT_PAD_PKCS1)))
        throw std::runtime_error("não foi possível assinar com a chave do arquivo de credencial");
    assinatura.resize(tamanho);
    return assinatura;
}

void bytes_aleatorios(unsigned char* destino, std::size_t n) {
    if (!ok(BCryptGenRandom(nullptr, destino, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("falha ao gerar números aleatórios");
}

}  // namespace halvora
