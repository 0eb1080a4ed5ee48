/*
 * Wraps the platform's secret protection. proteger_senha prefixes the marker to the base64 of the
 * protected bytes, and recuperar_senha undoes this. After calling the platform, both log if the
 * key file's permissions were tightened.
 */
#include "runtime/protected_password.h"

#include "platform/secret_store.h"
#include "runtime/base64.h"
#include "runtime/event_log.h"

namespace halvora {

const char* const MARCADOR_SENHA = "halvora-protegido:v1:";

namespace {

void relatar_permissoes_da_chave() {
    if (const auto chave = plataforma::permissoes_da_chave_corrigidas())
        log("O arquivo de chave das senhas " + *chave +
            " podia ser lido por outras contas; suas permissões foram restritas ao dono (0600).");
}

}  // namespace

std::string proteger_senha(const std::string& clara) {
    std::string protegida = MARCADOR_SENHA + base64_codificar(plataforma::proteger(clara));
    relatar_permissoes_da_chave();
    return protegida;
}

std::optional<std::string> recuperar_senha(const std::string& armazenada) {
    const std::string marcador = MARCADOR_SENHA;
    // A value without the marker comes back unchanged, and so does a value shorter than the marker
    // or an empty one.
    if (armazenada.compare(0, marcador.size(), marcador) != 0) return armazenada;
    const auto bytes = base64_decodificar(armazenada.substr(marcador.size()));
    // Text after the marker that is not base64 gives nothing, and the platform is never called.
    if (!bytes) return std::nullopt;
    auto clara = plataforma::desproteger(*bytes);
    relatar_permissoes_da_chave();
    return clara;
}

std::string desproteger_senha(const std::string& armazenada) { return recuperar_senha(armazenada).value_or(std::string()); }

}  // namespace halvora
