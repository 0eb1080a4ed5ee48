/*
 * Runs an httplib server on a loopback port in a background thread, with every handler working on
 * one shared Estado behind a mutex. It serves a token endpoint that checks an RS256-signed JWT and
 * issues access tokens, plus folder creation, multipart upload and folder look-up, and each of
 * those three demands a bearer token it issued. Any other route, or any request whose headers,
 * query or body stray from the expected shape, gets a 400 and is recorded as a violation. Tests
 * preload folders and failures through the setters, then read snapshots copied under the same
 * lock.
 */
#include "fake_drive.h"

#include "runtime/base64.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvora::teste {

namespace {

using json = nlohmann::ordered_json;
using httplib::Request;
using httplib::Response;

constexpr char ESCOPO[] = "https://www.googleapis.com/auth/drive.file";
constexpr char MIME_PASTA[] = "application/vnd.google-apps.folder";

// Maps the URL-safe alphabet back to standard base64 and restores the padding. A 22-character part
// gets (4 - 22 % 4) % 4 = 2 '=' signs and a 24-character one gets none. The caller treats an empty
// result as input that is not base64url.
std::optional<std::string> base64url(std::string s) {
    std::replace(s.begin(), s.end(), '-', '+');
    std::replace(s.begin(), s.end(), '_', '/');
    s.append((4 - s.size() % 4) % 4, '=');
    return base64_decodificar(s);
}

// Checks an RSA-SHA256 signature over dados. A PEM that will not parse or a context that will not
// allocate short-circuits to false, and the unique_ptrs free whatever was made on every path.
bool assinatura_valida(const std::string& pem, const std::string& dados, const std::string& assinatura) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                        &BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return chave && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, chave.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                            reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) == 1;
}

// Builds Google's error envelope, with the message repeated in the top level and in errors[0].
std::string erro_google(int codigo, const std::string& motivo, const std::string& mensagem, const std::string& status) {
    json e;
    e["error"]["code"] = codigo;
    e["error"]["message"] = mensagem;
    e["error"]["errors"] = json::array({{{"domain", "global"}, {"reason", motivo}, {"message", mensagem}}});
    e["error"]["status"] = status;
    return e.dump();
}

// Because object keys are unique, equal sizes plus every key erasing once means no key is missing
// or extra. For example, a header with alg and typ checked against alg, typ and kid fails on size
// 2 != 3. Any non-object, including a discarded parse, fails too. esperadas is a copy, so erasing
// from it stays local.
bool chaves_exatas(const json& j, std::set<std::string> esperadas) {
    if (!j.is_object() || j.size() != esperadas.size()) return false;
    for (const auto& [k, v] : j.items()) {
        if (!esperadas.erase(k)) return false;
    }
    return true;
}

// Splits on every '.' and keeps empty pieces: "a.b.c" gives 3 parts, "a..b" gives 3 with an empty
// middle, and "abc" gives 1. The result is never empty.
std::vector<std::string> partes_jwt(const std::string& jwt) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    for (size_t ponto; (ponto = jwt.find('.', inicio)) != std::string::npos; inicio = ponto + 1)
        partes.push_back(jwt.substr(inicio, ponto - inicio));
    partes.push_back(jwt.substr(inicio));
    return partes;
}

}  // namespace

// Every field from m downward is guarded by m, because httplib runs the handlers on its own worker
// threads while tests call the public getters.
struct FakeDrive::Estado {
    httplib::Server servidor;
    std::thread thread;
    std::atomic<bool> terminou{false};
    int porta = 0;
    std::string chave_publica, email, key_id;

    mutable std::mutex m;
    // Holds both preloaded and request-created folders; pai_valido and consultar look ids up here.
    std::map<std::string, std::string> pastas;  // id -> name
    std::map<std::string, Falha> falhas;
    int validade = 3600;
    std::vector<ItemDrive> itens;
    std::vector<PedidoVisto> pedidos;
    std::vector<std::string> violacoes;
    std::vector<std::string> tokens;

    std::string token_uri() const { return "http://127.0.0.1:" + std::to_string(porta) + "/token"; }

    // Runs before any check, so refused requests are recorded too. For the urlencoded /token POST,
    // httplib puts the form fields, including the signed assertion, into params, and skipping them
    // keeps the assertion out of pedidos.
    void registrar(const Request& req) {
        PedidoVisto p{req.method, req.path, {}, req.remote_port};
        if (req.path != "/token") {
            for (const auto& [k, v] : req.params) p.consulta[k] = v;
        }
        pedidos.push_back(std::move(p));
    }

    void violacao(Response& res, const std::string& texto) {
        violacoes.push_back(texto);
        res.status = 400;
        res.set_content(erro_google(400, "badRequest", texto, "INVALID_ARGUMENT"), "application/json");
    }

    // Only "Bearer " followed by a token this server issued passes; anything else is a 401 with
    // Google's UNAUTHENTICATED body and a violation.
    bool autorizado(const Request& req, Response& res) {
        const std::string cabecalho = req.get_header_value("Authorization");
        const std::string prefixo = "Bearer ";
        if (cabecalho.starts_with(prefixo) &&
            std::find(tokens.begin(), tokens.end(), cabecalho.substr(prefixo.size())) != tokens.end())
            return true;
        violacoes.push_back(req.method + " " + req.path + " sem token válido");
        res.status = 401;
        res.set_content(erro_google(401, "authError", "Request had invalid authentication credentials.",
                                    "UNAUTHENTICATED"),
                        "application/json");
        return false;
    }

    // A key sent twice is stored as "<repetido>", so it can never equal an expected value. For
    // example, fields=id&fields=id leaves fields=<repetido>. On mismatch the violation text lists
    // every key seen.
    bool consulta_exata(const Request& req, Response& res, const std::map<std::string, std::string>& esperada) {
        std::map<std::string, std::string> vista;
        for (const auto& [k, v] : req.params) {
            if (!vista.emplace(k, v).second) vista[k] = "<repetido>";
        }
        if (vista == esperada) return true;
        std::string texto = req.method + " " + req.path + " com a consulta";
        for (const auto& [k, v] : vista) texto += " " + k + "=" + v;
        violacao(res, texto);
        return false;
    }

    // The parents list must name exactly one folder the server knows.
    bool pai_valido(const json& metadados) const {
        // Callers run chaves_exatas first, so "parents" is present when this const lookup happens.
        const auto& p = metadados["parents"];
        return p.is_array() && p.size() == 1 && p[0].is_string() && pastas.count(p[0].get<std::string>());
    }

    // Failures stay registered after use, so every later request with the same name or id fails
    // the same way.
    bool aplicar_falha(const std::string& chave, Response& res) {
        const auto it = falhas.find(chave);
        if (it == falhas.end()) return false;
        switch (it->second) {
        case Falha::http403:
            res.status = 403;
            res.set_content(erro_google(403, "storageQuotaExceeded",
                                        "The user's Drive storage quota has been exceeded.", "PERMISSION_DENIED"),
                            "application/json");
            break;
        case Falha::http500:
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
            break;
        case Falha::sem_id:
            res.set_content(R"({"kind": "drive#file"})", "application/json");
            break;
        case Falha::nao_json:
            res.set_content("<html><body>OK</body></html>", "text/html");
            break;
        case Falha::conexao_fechada:
            // The headers announce 100 bytes, but the provider returns false at once, so no body
            // follows.
            res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
            break;
        }
        return true;
    }

    // Checks run in this order: form content type, grant type, three parts, decodable parts,
    // signature, then header and claims. A bad signature gets Google's invalid_grant reply without
    // being counted as a violation.
    void token(const Request& req, Response& res) {
        if (!req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
            return violacao(res, "token pedido sem corpo de formulário");
        if (req.get_param_value("grant_type") != "urn:ietf:params:oauth:grant-type:jwt-bearer")
            return violacao(res, "grant_type errado: " + req.get_param_value("grant_type"));
        const std::vector<std::string> partes = partes_jwt(req.get_param_value("assertion"));
        if (partes.size() != 3) return violacao(res, "JWT sem três partes");
        const auto cabecalho_bruto = base64url(partes[0]);
        const auto declaracoes_brutas = base64url(partes[1]);
        const auto assinatura = base64url(partes[2]);
        if (!cabecalho_bruto || !declaracoes_brutas || !assinatura) return violacao(res, "JWT fora de base64url");
        if (!assinatura_valida(chave_publica, partes[0] + "." + partes[1], *assinatura)) {
            res.status = 400;
            res.set_content(R"({"error": "invalid_grant", "error_description": "Invalid JWT Signature."})",
                            "application/json");
            return;
        }
        // With exceptions off, bad JSON parses to a discarded value, which chaves_exatas rejects
        // as not an object.
        const json cabecalho = json::parse(*cabecalho_bruto, nullptr, false);
        const json d = json::parse(*declaracoes_brutas, nullptr, false);
        const bool com_kid = !key_id.empty();
        if (!chaves_exatas(cabecalho, com_kid ? std::set<std::string>{"alg", "typ", "kid"}
                                              : std::set<std::string>{"alg", "typ"}) ||
            cabecalho["alg"] != "RS256" || cabecalho["typ"] != "JWT" || (com_kid && cabecalho["kid"] != key_id))
            return violacao(res, "cabeçalho do JWT: " + cabecalho.dump());
        // The claims must span exactly 3600 seconds, with iat within 300 seconds of this clock.
        // For example, iat=1000 with exp=4600 passes, but exp=4601 fails.
        if (!chaves_exatas(d, {"iss", "scope", "aud", "iat", "exp"}) || d["iss"] != email || d["scope"] != ESCOPO ||
            d["aud"] != token_uri() || !d["iat"].is_number_integer() || !d["exp"].is_number_integer() ||
            d["exp"].get<long long>() - d["iat"].get<long long>() != 3600 ||
            std::llabs(d["iat"].get<long long>() - static_cast<long long>(std::time(nullptr))) > 300)
            return violacao(res, "declarações do JWT: " + d.dump());

        // Tokens are numbered from 1 in issue order, so the first one is "ya29.teste-1-fake" and
        // each one is distinct for the lookup in autorizado.
        const std::string token = "ya29.teste-" + std::to_string(tokens.size() + 1) + "-fake";
        tokens.push_back(token);
        res.set_content(json{{"access_token", token}, {"expires_in", validade}, {"token_type", "Bearer"}}.dump(),
                        "application/json");
    }

    // The request must be fully well-formed before a registered failure applies. Ids share itens'
    // count with uploads, so a folder created after one upload becomes pasta-2. The new folder
    // enters pastas so later uploads can name it as parent.
    void criar(const Request& req, Response& res) {
        if (!autorizado(req, res) || !consulta_exata(req, res, {{"fields", "id"}, {"supportsAllDrives", "true"}}))
            return;
        if (!req.get_header_value("Content-Type").starts_with("application/json"))
            return violacao(res, "criação de pasta sem JSON");
        const json m = json::parse(req.body, nullptr, false);
        if (!chaves_exatas(m, {"name", "mimeType", "parents"}) || !m["name"].is_string() ||
            m["mimeType"] != MIME_PASTA || !pai_valido(m))
            return violacao(res, "metadados de pasta: " + req.body);
        if (aplicar_falha(m["name"].get<std::string>(), res)) return;
        const std::string id = "pasta-" + std::to_string(itens.size() + 1);
        pastas[id] = m["name"].get<std::string>();
        itens.push_back({id, m, "", true});
        res.set_content(json{{"id", id}}.dump(), "application/json");
    }

    // Expects delim CRLF, JSON part header, CRLF CRLF, metadata, CRLF delim CRLF, content headers,
    // CRLF CRLF, content, and finally CRLF delim-- CRLF. Chunked bodies and bodies without a
    // length are refused.
    void enviar(const Request& req, Response& res) {
        if (!autorizado(req, res) ||
            !consulta_exata(req, res, {{"uploadType", "multipart"}, {"fields", "id"}, {"supportsAllDrives", "true"}}))
            return;
        if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length"))
            return violacao(res, "envio sem Content-Length");
        const std::string tipo = req.get_header_value("Content-Type");
        const std::string prefixo = "multipart/related; boundary=";
        if (!tipo.starts_with(prefixo) || tipo.size() == prefixo.size())
            return violacao(res, "envio com Content-Type " + tipo);
        const std::string delim = "--" + tipo.substr(prefixo.size());
        const std::string& b = req.body;
        const std::string fecho = "\r\n" + delim + "--\r\n";

        const std::string abertura = delim + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
        // The search starts past the opening part, so the first delimiter is not matched again.
        const size_t fim_meta = b.find("\r\n" + delim + "\r\n", abertura.size());
        if (!b.starts_with(abertura) || fim_meta == std::string::npos || !b.ends_with(fecho))
            return violacao(res, "corpo multipart malformado");
        // Skips CRLF, delimiter and CRLF; with delim "--xyz" the content headers start at fim_meta
        // + 9.
        const size_t cab2 = fim_meta + 2 + delim.size() + 2;
        const size_t inicio_conteudo = b.find("\r\n\r\n", cab2);
        // The blank line must end no later than the closing delimiter starts, so empty content is
        // allowed but overlap is not.
        if (inicio_conteudo == std::string::npos || inicio_conteudo + 4 > b.size() - fecho.size())
            return violacao(res, "parte de conteúdo malformada");
        const std::string cabecalhos_conteudo = b.substr(cab2, inicio_conteudo - cab2);
        if (cabecalhos_conteudo.find("Content-Type:") != 0)
            return violacao(res, "parte de conteúdo sem Content-Type: " + cabecalhos_conteudo);

        const json m = json::parse(b.substr(abertura.size(), fim_meta - abertura.size()), nullptr, false);
        if (!chaves_exatas(m, {"name", "parents"}) || !m["name"].is_string() || !pai_valido(m))
            return violacao(res, "metadados de envio: " + m.dump());
        if (aplicar_falha(m["name"].get<std::string>(), res)) return;
        const std::string id = "arquivo-" + std::to_string(itens.size() + 1);
        // Stores exactly the bytes between the blank line and the closing CRLF delimiter.
        itens.push_back({id, m, b.substr(inicio_conteudo + 4, b.size() - fecho.size() - inicio_conteudo - 4), false});
        res.set_content(json{{"id", id}}.dump(), "application/json");
    }

    void consultar(const Request& req, Response& res) {
        if (!autorizado(req, res) ||
            !consulta_exata(req, res, {{"fields", "id, name"}, {"supportsAllDrives", "true"}}))
            return;
        // The id is the regex capture of the path. Only folders are in pastas, so looking up an
        // uploaded file's id gives 404.
        const std::string id = req.matches[1];
        if (aplicar_falha(id, res)) return;
        const auto it = pastas.find(id);
        if (it == pastas.end()) {
            res.status = 404;
            res.set_content(erro_google(404, "notFound", "File not found: " + id + ".", "NOT_FOUND"),
                            "application/json");
            return;
        }
        res.set_content(json{{"id", id}, {"name", it->second}}.dump(), "application/json");
    }
};

// Estado lives on the heap, so the reference that every handler captures stays valid for the
// object's whole life.
FakeDrive::FakeDrive(const std::string& chave_publica_pem, const std::string& email, const std::string& key_id)
    : estado_(std::make_unique<Estado>()) {
    Estado& e = *estado_;
    e.chave_publica = chave_publica_pem;
    e.email = email;
    e.key_id = key_id;
    // Every route takes the lock and records the request before anything else.
    auto rota = [&e](void (Estado::*metodo)(const Request&, Response&)) {
        return [&e, metodo](const Request& req, Response& res) {
            const std::lock_guard trava(e.m);
            e.registrar(req);
            (e.*metodo)(req, res);
        };
    };
    auto desconhecida = [&e](const Request& req, Response& res) {
        const std::lock_guard trava(e.m);
        e.registrar(req);
        e.violacao(res, "rota desconhecida: " + req.method + " " + req.path);
    };
    e.servidor.Post("/token", rota(&Estado::token));
    e.servidor.Post("/drive/v3/files", rota(&Estado::criar));
    e.servidor.Post("/upload/drive/v3/files", rota(&Estado::enviar));
    e.servidor.Get("/drive/v3/files/(.+)", rota(&Estado::consultar));
    // httplib tries handlers in registration order, so these catch-alls only see paths that the
    // four routes above did not match.
    e.servidor.Get(".*", desconhecida);
    e.servidor.Post(".*", desconhecida);
    // One connection must be able to carry every request of a whole upload.
    e.servidor.set_keep_alive_max_count(100000);
    // Replies leave at once, as a real front end sends them: otherwise a reply's body waits
    // for the client's delayed ACK of its headers, 40 ms for every request on a reused connection.
    e.servidor.set_tcp_nodelay(true);
    // Picks a free port on loopback only; a value of 0 or less means the bind failed.
    e.porta = e.servidor.bind_to_any_port("127.0.0.1");
    if (e.porta <= 0) throw std::runtime_error("o servidor de teste não abriu uma porta");
    // terminou is set whenever the loop returns, normally or on failure, which lets both the
    // startup wait and parar finish.
    e.thread = std::thread([&e] {
        e.servidor.listen_after_bind();
        e.terminou = true;
    });
    // A stop that comes before the loop runs would be lost, and the join would wait forever.
    while (!e.servidor.is_running() && !e.terminou) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Joins the thread before Estado is freed. Calling parar a second time is harmless, since terminou
// is already set and the thread is no longer joinable.
FakeDrive::~FakeDrive() { parar(); }

void FakeDrive::parar() {
    // A stop that lands while the loop is on its way into accept() leaves it blocked there;
    // a connection of our own wakes it to see the stop.
    while (!estado_->terminou) {
        estado_->servidor.stop();
        if (estado_->terminou) break;
        // A failed socket call makes connect and close fail on -1, and the loop retries after 5
        // ms.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_port = htons(static_cast<uint16_t>(estado_->porta));
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (estado_->thread.joinable()) estado_->thread.join();
}

std::string FakeDrive::raiz() const { return "http://127.0.0.1:" + std::to_string(estado_->porta); }
std::string FakeDrive::token_uri() const { return estado_->token_uri(); }

// Adds only to pastas, not to itens, so itens keeps reporting just the items that requests
// created.
void FakeDrive::criar_pasta(const std::string& id, const std::string& nome) {
    const std::lock_guard trava(estado_->m);
    estado_->pastas[id] = nome;
}

// Replaces any failure already set for the same key.
void FakeDrive::falhar(const std::string& nome_ou_id, Falha falha) {
    const std::lock_guard trava(estado_->m);
    estado_->falhas[nome_ou_id] = falha;
}

void FakeDrive::validade_token(int segundos) {
    const std::lock_guard trava(estado_->m);
    estado_->validade = segundos;
}

// Returns a copy taken under the lock, so a test gets a consistent snapshot while handlers may
// still be running.
std::vector<ItemDrive> FakeDrive::itens() const {
    const std::lock_guard trava(estado_->m);
    return estado_->itens;
}

std::vector<PedidoVisto> FakeDrive::pedidos() const {
    const std::lock_guard trava(estado_->m);
    return estado_->pedidos;
}

std::vector<std::string> FakeDrive::violacoes() const {
    const std::lock_guard trava(estado_->m);
    return estado_->violacoes;
}

std::vector<std::string> FakeDrive::tokens_emitidos() const {
    const std::lock_guard trava(estado_->m);
    return estado_->tokens;
}

}  // namespace halvora::teste
