#pragma once
// One libcurl easy handle that carries every request of one Drive call, so that they share
// one connection. TLS peers are always verified; plain http:// goes only to this computer.
#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace halvora {

struct RespostaHttp {
    long status = 0;
    std::string corpo;
};

// A request body handed to curl piece by piece, so that it never sits whole in memory.
class FonteCorpo {
public:
    virtual ~FonteCorpo() = default;
    // The exact number of bytes the body will give.
    virtual long long tamanho() const = 0;
    // Copies up to `max` bytes into `destino` and returns how many; throws std::runtime_error.
    virtual size_t ler(char* destino, size_t max) = 0;
};

// Accepts https:// anywhere and http:// only to a loopback host (127.0.0.0/8, localhost,
// [::1]); throws std::runtime_error for anything else.
void verificar_endereco(const std::string& url);

// Percent-encodes a path segment or a query value.
std::string codificar_url(const std::string& valor);

class ClienteHttp {
public:
    ClienteHttp();
    ~ClienteHttp();
    ClienteHttp(const ClienteHttp&) = delete;
    ClienteHttp& operator=(const ClienteHttp&) = delete;

    // Each returns the reply whatever its status; a transport failure or a refused address
    // throws std::runtime_error with curl's own text.
    RespostaHttp get(const std::string& url, const std::vector<std::string>& cabecalhos);
    RespostaHttp post(const std::string& url, const std::vector<std::string>& cabecalhos,
                      const std::string& corpo);
    RespostaHttp post(const std::string& url, const std::vector<std::string>& cabecalhos, FonteCorpo& corpo);

private:
    void preparar(const std::string& url);
    // The whole request's deadline for a body of that size (see http_limits.h).
    void definir_prazo(long long bytes_corpo);
    RespostaHttp executar(const std::vector<std::string>& cabecalhos);

    CURL* curl_;
    char erro_[CURL_ERROR_SIZE];
    std::string erro_leitura_;
};

}  // namespace halvora
