#pragma once
// How long a Drive request may wait. A connection that does not open in time, a transfer
// that moves less than one byte a second for a whole window, or a request that outlives its
// deadline (a server that trickles a few bytes a second passes the first two) ends with
// curl's own text instead of holding the backup run, and with it the scheduler. Nothing is
// retried. Replies are read into memory up to a cap that no real one reaches.
#include <chrono>
#include <cstddef>

namespace halvora {

struct LimitesHttp {
    std::chrono::milliseconds conexao;
    // Time under one byte a second, in whole seconds (curl's unit).
    std::chrono::seconds lentidao;
    // Deadline of a whole request (token, folder, upload, query): this allowance plus the
    // body's size at the floor rate below, which a healthy upload always beats.
    std::chrono::milliseconds folga = std::chrono::minutes(5);
    long long taxa_media_minima = 16 * 1024;  // bytes a second
};

inline constexpr LimitesHttp LIMITES_HTTP_PADRAO{std::chrono::seconds(30), std::chrono::seconds(60)};

// Replies of the token endpoint and of the Drive API are small JSON texts.
inline constexpr std::size_t LIMITE_RESPOSTA_HTTP = 4 * 1024 * 1024;

// The deadline of a request whose body holds `bytes_corpo` bytes.
std::chrono::milliseconds prazo_requisicao(const LimitesHttp& limites, long long bytes_corpo);

LimitesHttp limites_http();

// Tests shorten them; the agent keeps the defaults.
void definir_limites_http(LimitesHttp limites);

}  // namespace halvora
