#pragma once
// The two cryptographic needs of the Drive client, from the operating system's own library:
// OpenSSL on Linux, CNG (bcrypt) on Windows, which ships no OpenSSL.
#include <cstddef>
#include <string>

namespace halvora {

// RS256 (RSASSA-PKCS1-v1_5 over SHA-256) of `dados` with the unencrypted RSA private key
// in `pem` ("PRIVATE KEY", as in Google's key files). Throws std::runtime_error with a
// message for the user when the key cannot be read or is not RSA.
std::string assinar_rs256(const std::string& pem, const std::string& dados);

// Fills `destino` with `n` bytes from the system's secure random source; throws on failure.
void bytes_aleatorios(unsigned char* destino, std::size_t n);

}  // namespace halvora
