#pragma once
// A throw-away RSA key pair made for one test, and Google's key-file JSON around it.
#include <string>

namespace halvora::teste {

struct ChaveTeste {
    std::string privada_pem;  // PKCS#8, as Google's key files carry it
    std::string publica_pem;
};

ChaveTeste gerar_chave_teste();

// A service-account key file in Google's JSON format.
std::string arquivo_chave_google(const ChaveTeste& chave, const std::string& email, const std::string& key_id,
                                 const std::string& token_uri);

}  // namespace halvora::teste
