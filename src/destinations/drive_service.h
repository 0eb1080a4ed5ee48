#pragma once
// The Drive client behind a service handle: three requests, each with exactly the metadata
// and field selector the agent needs, all over one reused connection.
#include "destinations/gdrive.h"
#include "destinations/google_auth.h"
#include "destinations/http_client.h"
#include "runtime/config_store.h"

#include <string>
#include <vector>

namespace halvora {

class ServicoDrive {
public:
    // Reads the key file, checks both endpoints and fetches the first access token.
    // Throws std::runtime_error with the failing step's text.
    explicit ServicoDrive(const std::string& caminho_chave);

    // Each returns the reply's JSON object; a failed request throws std::runtime_error.
    // files.create of a folder, field "id".
    Config criar_pasta(const std::string& parent_id, const std::string& nome);
    // files.create with the file's content in one multipart request, field "id".
    Config enviar_arquivo(const std::string& caminho_arquivo, const std::string& nome, const std::string& parent_id);
    // files.get of one item with the given field selector.
    Config consultar(const std::string& id, const std::string& campos);

private:
    std::vector<std::string> cabecalhos(const std::string& tipo = {});

    ChaveConta chave_;
    std::string raiz_;
    ClienteHttp http_;
    TokenAcesso token_;
};

}  // namespace halvora
