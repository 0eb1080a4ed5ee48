#pragma once
// The body of one Drive multipart upload: the JSON metadata part, then the file's bytes,
// read from disk as the transfer asks for them, so memory stays flat whatever the file's size.
#include "destinations/http_client.h"

#include <fstream>
#include <string>

namespace halvora {

class CorpoMultipart final : public FonteCorpo {
public:
    // Throws std::runtime_error when the file cannot be opened or sized.
    CorpoMultipart(const std::string& metadados_json, const std::string& caminho_arquivo);

    // The value of the request's Content-Type header.
    std::string tipo_conteudo() const;
    long long tamanho() const override;
    size_t ler(char* destino, size_t max) override;

private:
    std::string fronteira_;
    std::string inicio_;
    std::string fim_;
    std::ifstream arquivo_;
    long long tamanho_arquivo_ = 0;
    long long enviados_ = 0;
};

}  // namespace halvora
