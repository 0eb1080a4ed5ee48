#include "destinations/google_reply.h"

#include "runtime/config_file.h"
#include "runtime/log_text.h"

#include <stdexcept>

namespace halvora {

namespace {

std::string texto_em(const Config& obj, const char* chave) {
    const auto it = obj.find(chave);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Drive: {"error": {"code", "message", "errors": [{"reason", ...}], "status"}}.
// Token endpoint: {"error": "invalid_grant", "error_description": "..."}.
std::string detalhe_do_erro(const Config& corpo) {
    if (!corpo.is_object() || !corpo.contains("error")) return {};
    const Config& erro = corpo["error"];
    if (erro.is_string()) {
        const std::string descricao = texto_em(corpo, "error_description");
        return erro.get<std::string>() + (descricao.empty() ? "" : ": " + descricao);
    }
    if (!erro.is_object()) return {};
    std::string motivo;
    const auto lista = erro.find("errors");
    if (lista != erro.end() && lista->is_array() && !lista->empty() && lista->front().is_object())
        motivo = texto_em(lista->front(), "reason");
    if (motivo.empty()) motivo = texto_em(erro, "status");
    const std::string mensagem = texto_em(erro, "message");
    if (motivo.empty()) return mensagem;
    return mensagem.empty() ? motivo : motivo + ": " + mensagem;
}

}  // namespace

Config json_da_resposta(const RespostaHttp& r) {
    // A reply nested deeper than any real one is read as no JSON at all.
    Config corpo = json_limitado(r.corpo);
    const std::string status = "HTTP " + std::to_string(r.status);
    if (r.status < 200 || r.status > 299) {
        // The server's own words reach the log: no line break of theirs may start a line.
        const std::string detalhe = texto_externo(detalhe_do_erro(corpo));
        throw std::runtime_error(detalhe.empty() ? status + " (resposta sem detalhes do erro)"
                                                 : status + " " + detalhe);
    }
    if (!corpo.is_object()) throw std::runtime_error(status + " com resposta que não é um objeto JSON");
    return corpo;
}

}  // namespace halvora
