// Any bytes as the service-account key file: the reader either returns a key or throws its
// own readable error, and so does signing with whatever private key the file holds.
#include "destinations/google_auth.h"
#include "fuzz_home.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace {
std::string caminho_chave;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halvora::fuzz::preparar_processo();
    caminho_chave = halvora::APPDATA_DIR + "/service_account.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace halvora;
    {
        std::ofstream f(caminho_chave, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
    }
    ChaveConta chave;
    try {
        chave = ler_chave_conta(caminho_chave);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (chave.client_email.empty() || chave.private_key.empty() || chave.token_uri.empty()) std::abort();
    try {
        const std::string jwt = assinar_jwt(chave, 1700000000);
        if (jwt.find(chave.private_key) != std::string::npos) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
