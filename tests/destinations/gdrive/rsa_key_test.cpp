// The hand-written RSA key reader of the Windows signer, checked against OpenSSL's own
// reading of the same keys.
#include "platform/rsa_key.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvora::plataforma {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

std::string pem_de(const std::function<int(BIO*)>& escrever) {
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (escrever(bio.get()) != 1) throw std::runtime_error("falha ao escrever PEM");
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<size_t>(n));
}

std::string numero(EVP_PKEY* k, const char* nome) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(k, nome, &bn) != 1) throw std::runtime_error(nome);
    std::string s(static_cast<size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(s.data()));
    BN_free(bn);
    return s;
}

TEST(ChaveRsa, LeOsNumerosDaChaveComoOOpenSslNasDuasFormas) {
    for (int bits : {1024, 2048, 3072}) {
        Pkey k(EVP_RSA_gen(static_cast<unsigned>(bits)), &EVP_PKEY_free);
        ASSERT_TRUE(k);
        const std::vector<std::pair<std::string, std::string>> formas = {
            {"PKCS#8", pem_de([&](BIO* b) {
                 return PEM_write_bio_PrivateKey(b, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
             })},
            {"PKCS#1", pem_de([&](BIO* b) {
                 return PEM_write_bio_PrivateKey_traditional(b, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
             })},
        };
        for (const auto& [forma, pem] : formas) {
            SCOPED_TRACE(forma + " " + std::to_string(bits));
            // Google's key files carry the PEM with CR LF when edited on Windows.
            for (const std::string& texto : {pem, std::string("texto antes\r\n") + pem}) {
                const LeituraChaveRsa lida = ler_chave_rsa_pem(texto);
                ASSERT_TRUE(lida.chave);
                const ChaveRsa& c = *lida.chave;
                EXPECT_EQ(c.n, numero(k.get(), OSSL_PKEY_PARAM_RSA_N));
                EXPECT_EQ(c.n.size() * 8, static_cast<size_t>(bits));
                EXPECT_EQ(c.e, numero(k.get(), OSSL_PKEY_PARAM_RSA_E));
                EXPECT_EQ(c.d, numero(k.get(), OSSL_PKEY_PARAM_RSA_D));
                EXPECT_EQ(c.p, numero(k.get(), OSSL_PKEY_PARAM_RSA_FACTOR1));
                EXPECT_EQ(c.q, numero(k.get(), OSSL_PKEY_PARAM_RSA_FACTOR2));
                EXPECT_EQ(c.dp, numero(k.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1));
                EXPECT_EQ(c.dq, numero(k.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2));
                EXPECT_EQ(c.qinv, numero(k.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1));
            }
        }
    }
}

TEST(ChaveRsa, RecusaChavesQueNaoSaoRsaLegiveis) {
    Pkey rsa(EVP_RSA_gen(1024), &EVP_PKEY_free);
    Pkey ec(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    ASSERT_TRUE(rsa && ec);
    const std::string pkcs8 =
        pem_de([&](BIO* b) { return PEM_write_bio_PrivateKey(b, rsa.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    const size_t meio = pkcs8.find('\n', pkcs8.size() / 2);
    // The first base64 character carries the outer SEQUENCE tag (0x30, "M").
    std::string corrompido = pkcs8;
    corrompido[pkcs8.find('\n') + 1] = 'A';

    struct Caso {
        const char* nome;
        std::string pem;
        ErroChaveRsa erro;
    };
    const std::vector<Caso> casos = {
        {"EC em PKCS#8",
         pem_de([&](BIO* b) { return PEM_write_bio_PrivateKey(b, ec.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
         ErroChaveRsa::nao_rsa},
        {"cifrada", pem_de([&](BIO* b) {
             return PEM_write_bio_PKCS8PrivateKey(b, rsa.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                                  const_cast<char*>("senha"));
         }),
         ErroChaveRsa::ilegivel},
        {"PKCS#1 cifrada", pem_de([&](BIO* b) {
             return PEM_write_bio_PrivateKey_traditional(b, rsa.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                                         const_cast<char*>("senha"));
         }),
         ErroChaveRsa::ilegivel},
        {"só a metade pública", pem_de([&](BIO* b) { return PEM_write_bio_PUBKEY(b, rsa.get()); }),
         ErroChaveRsa::ilegivel},
        {"cortada ao meio", pkcs8.substr(0, meio) + "\n-----END PRIVATE KEY-----\n", ErroChaveRsa::ilegivel},
        {"sem a linha final", pkcs8.substr(0, meio), ErroChaveRsa::ilegivel},
        {"marca da sequência externa trocada", corrompido, ErroChaveRsa::ilegivel},
        {"vazia", "", ErroChaveRsa::ilegivel},
        {"base64 inválido", "-----BEGIN PRIVATE KEY-----\n@@@@\n-----END PRIVATE KEY-----\n",
         ErroChaveRsa::ilegivel},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const LeituraChaveRsa lida = ler_chave_rsa_pem(c.pem);
        EXPECT_FALSE(lida.chave);
        EXPECT_EQ(lida.erro, c.erro);
    }
}

}  // namespace
}  // namespace halvora::plataforma
