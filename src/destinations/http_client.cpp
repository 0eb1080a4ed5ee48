/*
 * Wraps one libcurl easy handle per ClienteHttp and runs GET and POST requests on it, one at a
 * time. Each request passes through preparar, which checks the URL scheme, resets the handle's
 * options and applies the process-wide time limits; then the request type and body are set,
 * definir_prazo sizes the overall deadline to the body, and executar installs the headers and the
 * reply collector and runs the transfer. The limits live in atomics shared by every client and are
 * read anew at each request. Errors raised inside curl callbacks are stored as text and rethrown
 * after curl_easy_perform returns.
 */
#include "destinations/http_client.h"

#include "destinations/http_limits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace halvora {

namespace {

// Used as curl's low-speed threshold: a transfer below one byte a second for the whole lentidao
// window is aborted.
constexpr long BYTES_POR_SEGUNDO_MINIMO = 1;
std::atomic<long long> conexao_ms{LIMITES_HTTP_PADRAO.conexao.count()};
std::atomic<long long> lentidao_s{LIMITES_HTTP_PADRAO.lentidao.count()};
std::atomic<long long> folga_ms{LIMITES_HTTP_PADRAO.folga.count()};
std::atomic<long long> taxa_minima{LIMITES_HTTP_PADRAO.taxa_media_minima};

// call_once runs curl_global_init once per process even when several threads create clients at the
// same time.
void iniciar_curl() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ipv4_local(const std::string& host) {
    int partes = 0;
    size_t inicio = 0;
    // The bound is <= so that the part after the last dot, which runs to the end of the string, is
    // also checked.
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

// Lowercased first so that "LOCALHOST" matches; "[::1]" is compared with its brackets because that
// is the form it is passed in here.
bool host_local(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host == "[::1]" || ipv4_local(host);
}

// Returns an empty string when curl cannot give the part, which verificar_endereco then treats as
// a refused address.
std::string parte_url(CURLU* u, CURLUPart parte) {
    char* valor = nullptr;
    if (curl_url_get(u, parte, &valor, 0) != CURLUE_OK) return {};
    std::string s(valor);
    curl_free(valor);
    return s;
}

struct Recepcao {
    std::string* corpo;
    std::string* erro;
};

// A reply past the cap (or memory running out) aborts the transfer with its own text;
// exceptions must not cross curl's C frames.
size_t acumular(char* dados, size_t tamanho, size_t n, void* destino) {
    auto* recepcao = static_cast<Recepcao*>(destino);
    try {
        // Example: with 4 MiB already held, any further chunk trips the cap. Returning a count
        // other than tamanho * n makes curl stop the transfer with a write error, and the stored
        // text replaces curl's.
        if (recepcao->corpo->size() + tamanho * n > LIMITE_RESPOSTA_HTTP) {
            *recepcao->erro = "a resposta do servidor passou de " + std::to_string(LIMITE_RESPOSTA_HTTP) + " bytes";
            return 0;
        }
        recepcao->corpo->append(dados, tamanho * n);
        return tamanho * n;
    } catch (const std::exception& e) {
        *recepcao->erro = e.what();
        return 0;
    }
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
        // CURL_READFUNC_ABORT ends the transfer at once; executar then reports the stored text.
        return CURL_READFUNC_ABORT;
    }
}

}  // namespace

LimitesHttp limites_http() {
    return {std::chrono::milliseconds(conexao_ms.load()), std::chrono::seconds(lentidao_s.load()),
            std::chrono::milliseconds(folga_ms.load()), taxa_minima.load()};
}

// The floor rate is clamped to at least 1 so that prazo_requisicao never divides by zero.
void definir_limites_http(LimitesHttp limites) {
    conexao_ms = limites.conexao.count();
    lentidao_s = limites.lentidao.count();
    folga_ms = limites.folga.count();
    taxa_minima = std::max(1LL, limites.taxa_media_minima);
}

// Example: folga 5 minutes, rate 16384, a body of 1,000,000 bytes: 1,000,000 / 16384 = 61, plus 1
// is 62 s, for 362,000 ms. A negative size counts as 0, giving folga plus one second.
std::chrono::milliseconds prazo_requisicao(const LimitesHttp& limites, long long bytes_corpo) {
    const long long taxa = std::max(1LL, limites.taxa_media_minima);
    // Rounded up to whole seconds; held far below any overflow.
    const long long segundos = std::min(std::max(0LL, bytes_corpo) / taxa + 1, 1LL << 32);
    return limites.folga + std::chrono::seconds(segundos);
}

// https is accepted for any host; http only when the host is loopback; any other scheme, or a URL
// curl cannot parse, throws.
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

// The handle is created once and reused by every request of this client, which keeps its
// connection open between them.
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
    // Cleared so that a previous request's error text cannot be reported for this one.
    erro_[0] = '\0';
    erro_leitura_.clear();
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, erro_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    // libcurl refuses any other scheme for this transfer, beyond the check done by
    // verificar_endereco.
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    const LimitesHttp limites = limites_http();
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limites.conexao.count()));
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, BYTES_POR_SEGUNDO_MINIMO);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limites.lentidao.count()));
    // A bodiless request gets folga plus one second; the POST methods call definir_prazo again
    // with their body size.
    definir_prazo(0);
}

// Clamped to the largest long, so a deadline beyond 32 bits on Windows becomes the maximum instead
// of wrapping.
void ClienteHttp::definir_prazo(long long bytes_corpo) {
    // curl takes a long, 32 bits on Windows.
    const long long ms = prazo_requisicao(limites_http(), bytes_corpo).count();
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::min<long long>(ms, std::numeric_limits<long>::max())));
}

// Header list is built before the transfer; if an append fails, the entries made so far are freed
// before throwing.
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
    std::string erro_resposta;
    // Points into locals of this call, valid only while curl_easy_perform runs below.
    Recepcao recepcao{&r.corpo, &erro_resposta};
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, lista);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, acumular);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &recepcao);
    const CURLcode rc = curl_easy_perform(curl_);
    // Callback texts are checked before curl's code because an aborted callback leaves curl with
    // only a generic abort error.
    if (!erro_leitura_.empty()) throw std::runtime_error(erro_leitura_);
    if (!erro_resposta.empty()) throw std::runtime_error(erro_resposta);
    if (rc != CURLE_OK) throw std::runtime_error(erro_[0] ? erro_ : curl_easy_strerror(rc));
    // Read only after a successful transfer; any HTTP status, including errors, is returned to the
    // caller to judge.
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
    // libcurl does not copy this data, so corpo must stay alive until executar returns, which it
    // does inside this call.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, corpo.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    definir_prazo(static_cast<long long>(corpo.size()));
    return executar(cabecalhos);
}

RespostaHttp ClienteHttp::post(const std::string& url, const std::vector<std::string>& cabecalhos,
                               FonteCorpo& corpo) {
    preparar(url);
    // erro_leitura_ belongs to the client, so executar can see the text ler_corpo stored here.
    Leitura leitura{&corpo, &erro_leitura_};
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, ler_corpo);
    curl_easy_setopt(curl_, CURLOPT_READDATA, &leitura);
    // A known length: sent with Content-Length, never chunked.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.tamanho()));
    definir_prazo(corpo.tamanho());
    return executar(cabecalhos);
}

}  // namespace halvora
