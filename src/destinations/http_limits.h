#pragma once
// How long a Drive request may wait. A connection that does not open in time, or a transfer
// that moves less than one byte a second for a whole window, ends the request with curl's
// own text instead of holding the backup run, and with it the scheduler. Nothing is retried.
#include <chrono>

namespace halvora {

struct LimitesHttp {
    std::chrono::milliseconds conexao;
    // Time under one byte a second, in whole seconds (curl's unit).
    std::chrono::seconds lentidao;
};

inline constexpr LimitesHttp LIMITES_HTTP_PADRAO{std::chrono::seconds(30), std::chrono::seconds(60)};

LimitesHttp limites_http();

// Tests shorten them; the agent keeps the defaults.
void definir_limites_http(LimitesHttp limites);

}  // namespace halvora
