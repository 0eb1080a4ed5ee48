#include "destinations/drive_service.h"

#include "destinations/google_reply.h"
#include "destinations/multipart_body.h"
#include "platform/environment.h"

#include <chrono>

namespace halvora {

namespace {

constexpr char RAIZ_PADRAO[] = "https://www.googleapis.com";
// Points the client at another Drive API root (tests, private gateways).
constexpr char VARIAVEL_RAIZ[] = "HALVORA_GDRIVE_API_ROOT";
// A token about to expire is replaced before a request, so that a long folder upload does
// not start failing after an hour.
constexpr auto MARGEM_RENOVACAO = std::chrono::minutes(5);

// Every request carries supportsAllDrives: a service account has no storage of its own and
// can only write into shared drives, whose items the API hides without it.
constexpr char TODOS_OS_DRIVES[] = "supportsAllDrives=true";

std::string raiz_api() {
    std::string raiz = plataforma::variavel(VARIAVEL_RAIZ).value_or("");
    if (raiz.empty()) raiz = RAIZ_PADRAO;
    while (raiz.size() > 1 && raiz.back() == '/') raiz.pop_back();
    verificar_endereco(raiz);
    return raiz;
}

// A file name that is not valid UTF-8 still travels, with the bad bytes replaced.
std::string json_texto(const Config& c) { return c.dump(-1, ' ', false, Config::error_handler_t::replace); }

}  // namespace

ServicoDrive::ServicoDrive(const std::string& caminho_chave)
    : chave_(ler_chave_conta(caminho_chave)), raiz_(raiz_api()) {
    verificar_endereco(chave_.token_uri);
    token_ = obter_token(http_, chave_);
}

Config ServicoDrive::criar_pasta(const std::string& parent_id, const std::string& nome) {
    Config metadados = Config::object();
    metadados["name"] = nome;
    metadados["mimeType"] = "application/vnd.google-apps.folder";
    metadados["parents"] = Config::array({parent_id});
    return json_da_resposta(http_.post(raiz_ + "/drive/v3/files?fields=id&" + TODOS_OS_DRIVES,
                                       cabecalhos("Content-Type: application/json; charset=UTF-8"),
                                       json_texto(metadados)));
}

Config ServicoDrive::enviar_arquivo(const std::string& caminho_arquivo, const std::string& nome,
                                    const std::string& parent_id) {
    Config metadados = Config::object();
    metadados["name"] = nome;
    metadados["parents"] = Config::array({parent_id});
    CorpoMultipart corpo(json_texto(metadados), caminho_arquivo);
    return json_da_resposta(
        http_.post(raiz_ + "/upload/drive/v3/files?uploadType=multipart&fields=id&" + TODOS_OS_DRIVES,
                   cabecalhos("Content-Type: " + corpo.tipo_conteudo()), corpo));
}

Config ServicoDrive::consultar(const std::string& id, const std::string& campos) {
    return json_da_resposta(http_.get(raiz_ + "/drive/v3/files/" + codificar_url(id) + "?fields=" +
                                          codificar_url(campos) + "&" + TODOS_OS_DRIVES,
                                      cabecalhos()));
}

std::vector<std::string> ServicoDrive::cabecalhos(const std::string& tipo) {
    if (std::chrono::steady_clock::now() + MARGEM_RENOVACAO >= token_.expira) token_ = obter_token(http_, chave_);
    std::vector<std::string> c{"Authorization: Bearer " + token_.valor};
    if (!tipo.empty()) c.push_back(tipo);
    return c;
}

}  // namespace halvora
