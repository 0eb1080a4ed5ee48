/*
 * Turns a Google service-account key file into an access token for the drive.file scope.
 * ler_chave_conta reads and checks the key file, assinar_jwt builds and signs the assertion from
 * it, and obter_token sends that assertion to the key's token_uri and reads back the token and its
 * lifetime. Any failure becomes a std::runtime_error, and obter_token adds a common prefix to
 * every failure so the caller logs one kind of message.
 */
#include "destinations/google_auth.h"

#include "destinations/google_reply.h"
#include "platform/bounded_read.h"
#include "platform/crypto.h"
#include "runtime/base64.h"
#include "runtime/config_file.h"
#include "runtime/config_store.h"
#include "runtime/utf8_path.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace halvora {

namespace {

// Lifetime written into the assertion's exp claim, and also the token lifetime used when the reply
// carries no numeric expires_in.
constexpr long long VALIDADE_JWT_SEGUNDOS = 3600;
// A real service-account key is about 2.3 KB.
constexpr std::size_t LIMITE_ARQUIVO_CHAVE = 64 * 1024;

}  // namespace

// Checks in this order: not a directory, readable within the size cap, a JSON object, type
// "service_account", then the three required fields are non-empty.
ChaveConta ler_chave_conta(const std::string& caminho_chave) {
    std::error_code ec;
    if (std::filesystem::is_directory(caminho(caminho_chave), ec))
        throw std::runtime_error("o caminho do arquivo de credencial é uma pasta");
    // Never blocks on a FIFO nor reads a device or a huge file whole.
    const auto lido = plataforma::ler_arquivo_limitado(caminho_chave, LIMITE_ARQUIVO_CHAVE);
    // The reader's own error text is appended only when it has one, so the message never ends in a
    // bare colon.
    if (lido.estado != plataforma::LeituraLimitada::Estado::lido)
        throw std::runtime_error("não foi possível ler o arquivo de credencial" +
                                 (lido.erro.empty() ? std::string() : ": " + lido.erro));
    const std::string& conteudo = lido.conteudo;

    const Config j = json_limitado(conteudo);
    if (!j.is_object()) throw std::runtime_error("o arquivo de credencial não é um JSON válido");
    if (texto_ou_vazio(j, "type") != "service_account")
        throw std::runtime_error("o arquivo de credencial não é a chave de uma conta de serviço");
    ChaveConta chave{texto_ou_vazio(j, "client_email"), texto_ou_vazio(j, "private_key"),
                     texto_ou_vazio(j, "private_key_id"), texto_ou_vazio(j, "token_uri")};
    // private_key_id is left out of this loop because it may be empty; assinar_jwt then omits the
    // kid header.
    for (const auto& [campo, valor] : {std::pair{"client_email", &chave.client_email},
                                       std::pair{"private_key", &chave.private_key},
                                       std::pair{"token_uri", &chave.token_uri}}) {
        if (valor->empty())
            throw std::runtime_error(std::string("o arquivo de credencial não tem o campo '") + campo + "'");
    }
    return chave;
}

// Example: agora = 1000 gives iat 1000 and exp 4600. The signing input is the encoded header, a
// dot, and the encoded claims; the RS256 signature over exactly that text is encoded and appended
// after a second dot.
std::string assinar_jwt(const ChaveConta& chave, std::time_t agora) {
    Config cabecalho = Config::object();
    cabecalho["alg"] = "RS256";
    cabecalho["typ"] = "JWT";
    if (!chave.private_key_id.empty()) cabecalho["kid"] = chave.private_key_id;
    Config declaracoes = Config::object();
    declaracoes["iss"] = chave.client_email;
    declaracoes["scope"] = ESCOPO_DRIVE_FILE;
    declaracoes["aud"] = chave.token_uri;
    declaracoes["iat"] = static_cast<long long>(agora);
    declaracoes["exp"] = static_cast<long long>(agora) + VALIDADE_JWT_SEGUNDOS;

    const std::string assinado = base64_codificar(cabecalho.dump(), true) + "." +
                                 base64_codificar(declaracoes.dump(), true);
    return assinado + "." + base64_codificar(assinar_rs256(chave.private_key, assinado), true);
}

TokenAcesso obter_token(ClienteHttp& http, const ChaveConta& chave) {
    try {
        // Taken before the assertion is built and sent, so the computed expiry falls no later than
        // the server's and the round trip's time is counted against the token.
        const auto pedido_em = std::chrono::steady_clock::now();
        const std::string corpo = "grant_type=" + codificar_url("urn:ietf:params:oauth:grant-type:jwt-bearer") +
                                  "&assertion=" + assinar_jwt(chave, std::time(nullptr));
        const Config r = json_da_resposta(
            http.post(chave.token_uri, {"Content-Type: application/x-www-form-urlencoded"}, corpo));
        // json_da_resposta has already thrown for a non-2xx status or a non-object body; here only
        // a missing or empty access_token remains to be caught.
        TokenAcesso token{texto_ou_vazio(r, "access_token"), {}};
        if (token.valor.empty()) throw std::runtime_error("a resposta não traz um access_token");
        const auto validade = r.find("expires_in");
        // A missing or non-numeric expires_in falls back to 3600 seconds, counted from pedido_em.
        const long long segundos = validade != r.end() && validade->is_number() ? validade->get<long long>()
                                                                                 : VALIDADE_JWT_SEGUNDOS;
        token.expira = pedido_em + std::chrono::seconds(segundos);
        return token;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("falha ao obter o token de acesso: ") + e.what());
    }
}

}  // namespace halvora
