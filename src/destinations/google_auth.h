#pragma once
// Service-account sign-in: Google's JSON key file, an RS256-signed JWT, and its exchange at
// the key's token endpoint for an access token. No text made here quotes the key.
#include "destinations/http_client.h"

#include <chrono>
#include <ctime>
#include <string>

namespace halvora {

inline constexpr char ESCOPO_DRIVE_FILE[] = "https://www.googleapis.com/auth/drive.file";

struct ChaveConta {
    std::string client_email;
    std::string private_key;  // PEM
    std::string private_key_id;
    std::string token_uri;
};

struct TokenAcesso {
    std::string valor;
    std::chrono::steady_clock::time_point expira;
};

// Throws std::runtime_error for a folder, an unreadable file, or anything that is not a
// service-account key.
ChaveConta ler_chave_conta(const std::string& caminho);

// The signed assertion for the drive.file scope, valid for one hour from `agora`.
std::string assinar_jwt(const ChaveConta& chave, std::time_t agora);

// Exchanges a fresh assertion at the key's token_uri. Throws std::runtime_error.
TokenAcesso obter_token(ClienteHttp& http, const ChaveConta& chave);

}  // namespace halvora
