/*
 * Makes a fresh 2048-bit RSA pair on each call and writes both halves out as PEM through memory
 * BIOs, so each fixture's fake server trusts only its own key. A second function wraps the private
 * PEM in a service-account key file whose token_uri the caller supplies, pointing token requests
 * wherever the test wants.
 */
#include "test_key.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace halvora::teste {

namespace {

// BIO_get_mem_data points dados at the BIO's own buffer. The std::string copies it, and that copy
// is what outlives the BIO when it is freed.
std::string texto_do_bio(BIO* bio) {
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    return std::string(dados, static_cast<size_t>(n));
}

}  // namespace

ChaveTeste gerar_chave_teste() {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(EVP_RSA_gen(2048), &EVP_PKEY_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> privada(BIO_new(BIO_s_mem()), &BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> publica(BIO_new(BIO_s_mem()), &BIO_free);
    // A failed generation, allocation or PEM write throws, rather than returning an empty key that
    // would only fail later at signing.
    if (!chave || !privada || !publica ||
        PEM_write_bio_PrivateKey(privada.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publica.get(), chave.get()) != 1)
        throw std::runtime_error("falha ao gerar a chave de teste");
    return {texto_do_bio(privada.get()), texto_do_bio(publica.get())};
}

std::string arquivo_chave_google(const ChaveTeste& chave, const std::string& email, const std::string& key_id,
                                 const std::string& token_uri) {
    nlohmann::ordered_json j;
    j["type"] = "service_account";
    j["project_id"] = "halvora-teste";
    j["private_key_id"] = key_id;
    j["private_key"] = chave.privada_pem;
    j["client_email"] = email;
    j["client_id"] = "100000000000000000001";
    j["auth_uri"] = "https://accounts.google.com/o/oauth2/auth";
    j["token_uri"] = token_uri;
    j["auth_provider_x509_cert_url"] = "https://www.googleapis.com/oauth2/v1/certs";
    j["client_x509_cert_url"] = "https://www.googleapis.com/robot/v1/metadata/x509/teste";
    j["universe_domain"] = "googleapis.com";
    return j.dump(2);
}

}  // namespace halvora::teste
