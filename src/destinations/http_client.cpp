#include "destinations/http_client.h"

#include "destinations/http_limits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace halvora {

namespace {

constexpr long BYTES_POR_SEGUNDO_MINIMO = 1;
std::atomic<long long> conexao_ms{LIMITES_HTTP_PADRAO.conexao.count()};
std::atomic<long long> lentidao_s{LIMITES_HTTP_PADRAO.lentidao.count()};

void iniciar_curl() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ipv4_local(const std::string& host) {
    int partes = 0;
    size_t inicio = 0;
    while (inicio <= host.size()) {
        size_t fim = host.find('.', inicio);
        if (fim == std::string::npos) fim = host.size();
        const std::string parte = host.substr(inicio, fim - inicio);
        if (parte.empty() || parte.size() > 3 ||
            !std::all_of(parte.begin(), parte.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::stoi(parte) > 255)
            return false;
        if (partes == 0 && parte != "127") return false;
        ++partes;
        inicio = fim + 1;
    }
    return partes == 4;
}

bool host_local(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host == "[::1]" || ipv4_local(host);
}

std::string parte_url(CURLU* u, CURLUPart parte) {
    char* valor = nullptr;
    if (curl_url_get(u, parte, &valor, 0) != CURLUE_OK) return {};
    std::string s(valor);
    curl_free(valor);
    return s;
}

size_t acumular(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<std::string*>(destino)->append(dados, tamanho * n);
    return tamanho * n;
}

struct Leitura {
    FonteCorpo* fonte;
    std::string* erro;
};

// Exceptions must not cross curl's C frames: the text is kept and the transfer aborted.
size_t ler_corpo(char* destino, size_t tamanho, size_t n, void* dados) {
    auto* leitura = static_cast<Leitura*>(dados);
    try {
        return leitura->fonte->ler(destino, tamanho * n);
    } catch (const std::exception& e) {
        *leitura->erro = e.what();
        return CURL_READFUNC_ABORT;
    }
}

}  // namespace

LimitesHttp limites_http() {
    return {std::chrono::milliseconds(conexao_ms.load()), std::chrono::seconds(lentidao_s.load())};
}

void definir_limites_http(LimitesHttp limites) {
    conexao_ms = limites.conexao.count();
    lentidao_s = limites.lentidao.count();
}

void verificar_endereco(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw std::runtime_error("endereço inválido: " + url);
    const std::string esquema = parte_url(u.get(), CURLUPART_SCHEME);
    if (esquema == "https") return;
    if (esquema == "http" && host_local(parte_url(u.get(), CURLUPART_HOST))) return;
    throw std::runtime_error("endereço recusado: " + url +
                             " (só https://, ou http:// para o próprio computador)");
}

std::string codificar_url(const std::string& valor) {
    iniciar_curl();
    char* codificado = curl_easy_escape(nullptr, valor.data(), static_cast<int>(valor.size()));
    if (!codificado) throw std::runtime_error("falha ao codificar um endereço");
    std::string s(codificado);
    curl_free(codificado);
    return s;
}

ClienteHttp::ClienteHttp() {
    iniciar_curl();
    curl_ = curl_easy_init();
    if (!curl_) throw std::runtime_error("não foi possível iniciar o cliente HTTP");
}

ClienteHttp::~ClienteHttp() { curl_easy_cleanup(curl_); }

void ClienteHttp::preparar(const std::string& url) {
    verificar_endereco(url);
    // Clears the previous request's options but keeps the open connection.
    curl_easy_reset(curl_);
    erro_[0] = '\0';
    erro_leitura_.clear();
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, erro_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    const LimitesHttp limites = limites_http();
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limites.conexao.count()));
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, BYTES_POR_SEGUNDO_MINIMO);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limites.lentidao.count()));
}

RespostaHttp ClienteHttp::executar(const std::vector<std::string>& cabecalhos) {
    curl_slist* lista = nullptr;
    for (const std::string& c : cabecalhos) {
        curl_slist* nova = curl_slist_append(lista, c.c_str());
        if (!nova) {
            curl_slist_free_all(lista);
            throw std::runtime_error("memória insuficiente para a requisição");
        }
        lista = nova;
    }
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> dono(lista, &curl_slist_free_all);
    RespostaHttp r;
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, lista);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, acumular);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &r.corpo);
    const CURLcode rc = curl_easy_perform(curl_);
    if (!erro_leitura_.empty()) throw std::runtime_error(erro_leitura_);
    if (rc != CURLE_OK) throw std::runtime_error(erro_[0] ? erro_ : curl_easy_strerror(rc));
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

RespostaHttp ClienteHttp::get(const std::string& url, const std::vector<std::string>& cabecalhos) {
    preparar(url);
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    return executar(cabecalhos);
}

RespostaHttp ClienteHttp::post(const std::string& url, const std::vector<std::string>& cabecalhos,
                               const std::string& corpo) {
    preparar(url);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, corpo.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    return executar(cabecalhos);
}

RespostaHttp ClienteHttp::post(const std::string& url, const std::vector<std::string>& cabecalhos,
                               FonteCorpo& corpo) {
    preparar(url);
    Leitura leitura{&corpo, &erro_leitura_};
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, ler_corpo);
    curl_easy_setopt(curl_, CURLOPT_READDATA, &leitura);
    // A known length: sent with Content-Length, never chunked.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.tamanho()));
    return executar(cabecalhos);
}

}  // namespace halvora
