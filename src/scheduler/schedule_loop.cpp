/*
 * Runs the backup schedule. thread_agendamento reloads the record on every pass and hands the
 * local time to passo_com_perdidos, which calls passo_agendamento. That function checks the
 * weekday, reads and range-checks the four times, and starts each slot at most once per date,
 * inside its one-minute window. EstadoAgenda carries each slot's last date from one pass to the
 * next, and a pass that throws never ends the loop.
 */
#include "scheduler/schedule_loop.h"

#include "backup/backup_run.h"
#include "platform/environment.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "scheduler/missed_slots.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace halvora {

namespace {

constexpr int PAUSA_SEGUNDOS = 20;
constexpr int JANELA_SEGUNDOS = 60;

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Accepts blanks around an optional sign followed only by decimal digits. " 07 " gives 7 and "-3"
// gives -3, while "7a", "+" and "" give nothing.
std::optional<long long> ler_texto_inteiro(const std::string& s) {
    size_t i = 0, fim = s.size();
    while (i < fim && espaco(s[i])) ++i;
    while (fim > i && espaco(s[fim - 1])) --fim;
    bool negativo = false;
    if (i < fim && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
    if (i == fim) return std::nullopt;
    long long n = 0;
    for (; i < fim; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        // The check comes before the multiply, so n stays near 10^10 at most and cannot overflow.
        if (n > 1'000'000'000) return std::nullopt;  // far outside any hour or minute
        n = n * 10 + (s[i] - '0');
    }
    return negativo ? -n : n;
}

std::string dois_digitos(long long n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02lld", n);
    return buf;
}

// Runs the slot when `agora` lies in the minute that starts at its moment and it has not
// run on this date yet.
void tentar_horario(int numero, long long hora, long long minuto, const std::tm& agora,
                    std::optional<Data>& ultima_execucao) {
    const long long agora_s = agora.tm_hour * 3600LL + agora.tm_min * 60LL + agora.tm_sec;
    const long long momento = hora * 3600 + minuto * 60;
    const Data hoje = data_de(agora);
    // Example: for slot 08:30, momento is 30600. A pass at 08:30:45 (30645) runs the slot, a pass
    // at 08:31:00 (30660) is too late, and a second pass on the same date is skipped.
    if (agora_s < momento || agora_s >= momento + JANELA_SEGUNDOS || ultima_execucao == hoje) return;
    log("Horário agendado " + std::to_string(numero) + " atingido (" + dois_digitos(hora) + ":" +
        dois_digitos(minuto) + ").");
    try {
        executar_backup();
    } catch (...) {
        // The run reports its own failures; the slot is done for the day all the same.
    }
    ultima_execucao = hoje;
}

}  // namespace

// Turns tm's offsets into calendar numbers: tm_year counts from 1900 and tm_mon counts from 0.
Data data_de(const std::tm& t) { return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday}; }

std::optional<long long> ler_numero_horario(const Config& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The double is bounded before the cast, because casting NaN, infinity or an out-of-range
        // value is undefined. 7.9 becomes 7 and -0.5 becomes 0.
        if (!std::isfinite(d) || std::fabs(d) > 1e12) return std::nullopt;
        return static_cast<long long>(std::trunc(d));
    }
    if (v.is_string()) return ler_texto_inteiro(v.get<std::string>());
    return std::nullopt;
}

bool dia_semana_habilitado(const Config& cfg, const std::tm& agora) {
    const auto tipo = cfg.find("agendar_tipo");
    // A missing agendar_tipo, or the text "diario", allows every day; any other value is checked
    // against the per-day flags.
    if (tipo == cfg.end() || (tipo->is_string() && *tipo == "diario")) return true;
    // tm_wday counts from Sunday.
    static constexpr std::array<const char*, 7> DIAS = {"dia_dom", "dia_seg", "dia_ter", "dia_qua",
                                                        "dia_qui", "dia_sex", "dia_sab"};
    const auto it = cfg.find(DIAS[static_cast<size_t>(agora.tm_wday % 7)]);
    // A weekday whose key is missing counts as disabled.
    return it != cfg.end() && flag_ligada(*it);
}

std::optional<Horarios> ler_horarios(const Config& cfg) {
    std::array<std::optional<long long>, 4> v;
    const std::array<const char*, 4> chaves = {"hora1", "minuto1", "hora2", "minuto2"};
    for (size_t i = 0; i < 4; ++i) {
        const auto it = cfg.find(chaves[i]);
        // Stops at the first missing or unreadable key, so one bad value disables both slots.
        if (it == cfg.end() || !(v[i] = ler_numero_horario(*it))) return std::nullopt;
    }
    const auto hora_ok = [](long long h) { return h >= 0 && h <= 23; };
    const auto minuto_ok = [](long long m) { return m >= 0 && m <= 59; };
    if (!hora_ok(*v[0]) || !minuto_ok(*v[1]) || !hora_ok(*v[2]) || !minuto_ok(*v[3])) return std::nullopt;
    return Horarios{*v[0], *v[1], *v[2], *v[3]};
}

bool segundo_horario_ativo(const Config& cfg) {
    const auto modo = cfg.find("modo_agendamento");
    // A JSON number 2 does not count; the value must be the string "2".
    return modo != cfg.end() && modo->is_string() && *modo == "2";
}

void passo_agendamento(const Config& cfg, const std::tm& agora, EstadoAgenda& estado) {
    if (!dia_semana_habilitado(cfg, agora)) return;
    const auto h = ler_horarios(cfg);
    if (!h) return;
    tentar_horario(1, h->hora1, h->minuto1, agora, estado.ultima_execucao_h1);
    if (segundo_horario_ativo(cfg)) tentar_horario(2, h->hora2, h->minuto2, agora, estado.ultima_execucao_h2);
}

void thread_agendamento() {
    EstadoAgenda estado;
    std::optional<std::time_t> fim_anterior;
    while (rodando.load()) {
        try {
            const Config cfg = carregar_config();
            const std::time_t agora = std::time(nullptr);
            passo_com_perdidos(cfg, plataforma::hora_local(agora), procurar_perdidos(fim_anterior, agora), estado);
        } catch (...) {
            // A pass never ends the loop.
        }
        // Taken after the pass and any backup it waited for, so procurar_perdidos measures only
        // the pause between passes and a long backup does not look like a clock jump.
        fim_anterior = std::time(nullptr);
        dormir_enquanto_rodando(std::chrono::seconds(PAUSA_SEGUNDOS));
    }
}

}  // namespace halvora
