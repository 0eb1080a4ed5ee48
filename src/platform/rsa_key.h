#pragma once
// An RSA private key read from PEM without a crypto library: the Windows build signs with
// CNG, which imports raw key numbers, and Wine lacks CNG's own PKCS#8 decoder.
#include <optional>
#include <string>

namespace halvora::plataforma {

// Big-endian unsigned integers without leading zero bytes.
struct ChaveRsa {
    std::string n, e, d, p, q, dp, dq, qinv;
};

enum class ErroChaveRsa { ilegivel, nao_rsa };

// "PRIVATE KEY" (PKCS#8) or "RSA PRIVATE KEY" (PKCS#1); an encrypted key is unreadable.
struct LeituraChaveRsa {
    std::optional<ChaveRsa> chave;
    ErroChaveRsa erro = ErroChaveRsa::ilegivel;
};
LeituraChaveRsa ler_chave_rsa_pem(const std::string& pem);

}  // namespace halvora::plataforma
