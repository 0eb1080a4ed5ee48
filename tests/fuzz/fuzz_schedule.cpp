// The schedule's reading of hours and minutes, against a plain reference, and whole passes
// of the schedule over records and clock times made from the input.
#include "fuzz_home.h"
#include "runtime/interface_hooks.h"
#include "scheduler/schedule_loop.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// The rule written out plainly: blanks around, an optional sign, decimal digits only.
std::optional<long long> referencia(const std::string& s) {
    size_t i = 0, fim = s.size();
    while (i < fim && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    while (fim > i && std::isspace(static_cast<unsigned char>(s[fim - 1]))) --fim;
    std::string t = s.substr(i, fim - i);
    bool negativo = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negativo = t[0] == '-';
        t.erase(0, 1);
    }
    if (t.empty()) return std::nullopt;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    t.erase(0, std::min(t.find_first_not_of('0'), t.size() - 1));
    // Past 18 digits no reading can be right: the reader must give up.
    if (t.size() > 18) return LLONG_MIN;
    const long long n = std::stoll(t);
    return negativo ? -n : n;
}

long long execucoes = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halvora::fuzz::preparar_processo();
    halvora::instalar_gancho_log([](const std::string& linha) {
        if (linha.find("Iniciando backup...") != std::string::npos) ++execucoes;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace halvora;
    const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);

    // Any number an hour or a minute can be is read exactly; a reading is never wrong.
    const auto lido = ler_numero_horario(Config(bytes));
    const auto esperado = referencia(bytes);
    if (esperado && *esperado >= -1'000'000'000 && *esperado <= 1'000'000'000 && lido != esperado) std::abort();
    if (lido && lido != esperado) std::abort();

    // The first bytes are the clock; the rest, read as JSON, overrides the default record.
    if (tamanho < 6) return 0;
    std::tm agora{};
    agora.tm_year = 125;
    agora.tm_mon = dados[0] % 12;
    agora.tm_mday = 1 + dados[1] % 28;
    agora.tm_hour = dados[2] % 24;
    agora.tm_min = dados[3] % 60;
    agora.tm_sec = dados[4] % 60;
    agora.tm_wday = dados[5] % 7;
    const Config extra = Config::parse(bytes.substr(6), nullptr, false);
    Config cfg = config_padrao();
    if (extra.is_object()) {
        for (const auto& [chave, valor] : extra.items()) cfg[chave] = valor;
    } else if (!extra.is_discarded()) {
        cfg["hora1"] = extra;
    }
    for (const char* chave : {"hora1", "minuto1", "hora2", "minuto2"}) ler_numero_horario(cfg[chave]);
    dia_semana_habilitado(cfg, agora);

    // A slot that ran on a date does not run again on that date.
    EstadoAgenda estado;
    passo_agendamento(cfg, agora, estado);
    const long long depois_do_primeiro = execucoes;
    passo_agendamento(cfg, agora, estado);
    if (execucoes != depois_do_primeiro) std::abort();
    return 0;
}
