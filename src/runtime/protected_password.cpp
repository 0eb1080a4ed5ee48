#include "runtime/protected_password.h"

#include "platform/secret_store.h"
#include "runtime/base64.h"

namespace halvora {

const char* const MARCADOR_SENHA = "halvora-protegido:v1:";

std::string proteger_senha(const std::string& clara) {
    return MARCADOR_SENHA + base64_codificar(plataforma::proteger(clara));
}

std::string desproteger_senha(const std::string& armazenada) {
    const std::string marcador = MARCADOR_SENHA;
    if (armazenada.compare(0, marcador.size(), marcador) != 0) return armazenada;
    const auto bytes = base64_decodificar(armazenada.substr(marcador.size()));
    if (!bytes) return {};
    return plataforma::desproteger(*bytes).value_or(std::string());
}

}  // namespace halvora
