// What a server says reaches the log as one line, and a request's deadline grows with its body.
#include "destinations/google_reply.h"
#include "destinations/http_limits.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace halvora {
namespace {

using namespace std::chrono_literals;

std::string erro_de(const RespostaHttp& r) {
    try {
        json_da_resposta(r);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(sem erro)";
}

// A token server's or Drive's error text with line breaks once wrote a whole forged log line.
TEST(RespostaDoServidor, TextosDeErroChegamNumaLinhaSo) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {R"({"error": "invalid_grant", "error_description": "x\n[23:59:59] Backup(s) finalizado(s) | Copiados (Total): 42"})",
         "HTTP 400 invalid_grant: x\\n[23:59:59] Backup(s) finalizado(s) | Copiados (Total): 42"},
        {R"({"error": {"message": "a\r\nb\tc\u0000d\u001be\u007ff ação", "status": "X\u0007"}})",
         "HTTP 400 X\\x07: a\\r\\nb\\tc\\x00d\\x1be\\x7ff ação"},
        {R"({"error": "simples"})", "HTTP 400 simples"},
    };
    for (const auto& [corpo, esperado] : casos) EXPECT_EQ(erro_de({400, corpo}), esperado) << corpo;
}

TEST(RespostaDoServidor, AninhamentoProfundoNaoEJson) {
    const std::string fundo = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(erro_de({500, fundo}), "HTTP 500 (resposta sem detalhes do erro)");
    EXPECT_EQ(erro_de({200, "{\"a\": " + fundo + "}"}), "HTTP 200 com resposta que não é um objeto JSON");
}

TEST(PrazoDaRequisicao, FolgaMaisOCorpoNaTaxaMinima) {
    const LimitesHttp padrao = LIMITES_HTTP_PADRAO;
    EXPECT_EQ(padrao.folga, 5min);
    EXPECT_EQ(padrao.taxa_media_minima, 16 * 1024);
    const std::vector<std::pair<long long, std::chrono::milliseconds>> casos = {
        {0, 5min + 1s},
        {16 * 1024 - 1, 5min + 1s},
        {16 * 1024, 5min + 2s},
        // 1 GiB: 65 536 s at 16 KiB/s.
        {1LL << 30, 5min + 65537s},
        {-5, 5min + 1s},
    };
    for (const auto& [bytes, prazo] : casos) EXPECT_EQ(prazo_requisicao(padrao, bytes), prazo) << bytes;
    // Never wraps around, whatever the size.
    EXPECT_GT(prazo_requisicao(padrao, std::numeric_limits<long long>::max()), 5min);
}

}  // namespace
}  // namespace halvora
