#pragma once
// Reading the replies of Google's token endpoint and of the Drive API.
#include "destinations/http_client.h"
#include "runtime/config_store.h"

namespace halvora {

// The JSON object of a successful reply. A failed one throws std::runtime_error naming the
// HTTP status and Google's own reason and message, so that the log line tells what to fix.
Config json_da_resposta(const RespostaHttp& r);

}  // namespace halvora
