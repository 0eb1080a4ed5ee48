#include "scheduler/missed_slots.h"

#include "backup/backup_run.h"
#include "runtime/agent_state.h"
#include "runtime/event_log.h"
#include "runtime/retention_settings.h"

#include <cstdio>
#include <string>
#include <vector>

namespace halvora {

namespace {

// Passes are 20 seconds apart; a gap of more than a slot's one-minute window can skip it.
constexpr std::time_t SALTO_SEGUNDOS = 60;
// A weekly schedule has an enabled day within any seven days.
constexpr int DIAS_PARA_TRAS = 7;

std::string texto_data(const Data& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.ano % 10000, d.mes % 100, d.dia % 100);
    return buf;
}

std::optional<Data> ler_data(const std::optional<std::string>& texto) {
    Data d;
    char resto = 0;
    if (!texto || std::sscanf(texto->c_str(), "%4d-%2d-%2d%c", &d.ano, &d.mes, &d.dia, &resto) != 3) return std::nullopt;
    if (d.mes < 1 || d.mes > 12 || d.dia < 1 || d.dia > 31) return std::nullopt;
    return d;
}

// The later of the two dates, the saved one taken only when it is readable.
void lembrar(std::optional<Data>& memoria, const std::optional<std::string>& salva) {
    const auto d = ler_data(salva);
    if (d && (!memoria || *memoria < *d)) memoria = d;
}

bool mudou(const EstadoAgenda& antes, const EstadoAgenda& depois) {
    return antes.ultima_execucao_h1 != depois.ultima_execucao_h1 || antes.ultima_execucao_h2 != depois.ultima_execucao_h2;
}

void salvar_datas(const EstadoAgenda& estado) {
    atualizar_estado_agente([&](EstadoAgente& e) {
        if (estado.ultima_execucao_h1) e.ultimo_dia_horario1 = texto_data(*estado.ultima_execucao_h1);
        if (estado.ultima_execucao_h2) e.ultimo_dia_horario2 = texto_data(*estado.ultima_execucao_h2);
    });
}

struct Perdido {
    int numero;
    long long hora, minuto;
    std::tm dia;  // the day it was missed
    std::optional<Data>* memoria;
};

// The slot's latest moment up to `agora` on an enabled day, when that day is later than the
// slot's last run.
std::optional<Perdido> perdido(const Config& cfg, const std::tm& agora, int numero, long long hora, long long minuto,
                               std::optional<Data>& memoria) {
    const long long agora_s = agora.tm_hour * 3600LL + agora.tm_min * 60LL + agora.tm_sec;
    for (int atras = 0; atras < DIAS_PARA_TRAS; ++atras) {
        if (atras == 0 && agora_s < hora * 3600 + minuto * 60) continue;  // still ahead today
        std::tm dia = agora;
        dia.tm_mday -= atras;
        dia.tm_hour = 12;  // midday: no clock change moves it to another date
        dia.tm_min = dia.tm_sec = 0;
        dia.tm_isdst = -1;
        if (std::mktime(&dia) == -1) return std::nullopt;
        if (!dia_semana_habilitado(cfg, dia)) continue;
        if (memoria && !(*memoria < data_de(dia))) return std::nullopt;
        return Perdido{numero, hora, minuto, dia, &memoria};
    }
    return std::nullopt;
}

std::string descrever(const Perdido& p) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Horário agendado %d perdido (%02lld:%02lld de %02d/%02d/%04d)", p.numero, p.hora,
                  p.minuto, p.dia.tm_mday, p.dia.tm_mon + 1, p.dia.tm_year + 1900);
    return buf;
}

// At most one backup for every slot missed before `agora`.
void recuperar(const Config& cfg, const std::tm& agora, bool ja_rodou, EstadoAgenda& estado) {
    const auto h = ler_horarios(cfg);
    if (!h) return;
    std::vector<Perdido> perdidos;
    if (auto p = perdido(cfg, agora, 1, h->hora1, h->minuto1, estado.ultima_execucao_h1)) perdidos.push_back(*p);
    if (segundo_horario_ativo(cfg)) {
        if (auto p = perdido(cfg, agora, 2, h->hora2, h->minuto2, estado.ultima_execucao_h2)) perdidos.push_back(*p);
    }
    if (perdidos.empty()) return;

    for (const Perdido& p : perdidos) {
        log(descrever(p) + (ja_rodou ? "; coberto pelo backup que acabou de ser feito." : "; executando o backup agora."));
    }
    if (!ja_rodou) {
        try {
            executar_backup();
        } catch (...) {
            // The run reports its own failures; the slots count as run all the same.
        }
    }
    for (const Perdido& p : perdidos) *p.memoria = data_de(p.dia);
}

}  // namespace

bool procurar_perdidos(std::optional<std::time_t> fim_passo_anterior, std::time_t agora) {
    return !fim_passo_anterior || agora - *fim_passo_anterior > SALTO_SEGUNDOS;
}

void passo_com_perdidos(const Config& cfg, const std::tm& agora, bool procurar, EstadoAgenda& estado) {
    const bool recuperar_ligado = procurar && executar_perdido(cfg);
    if (recuperar_ligado) {
        const EstadoAgente salvo = carregar_estado_agente();
        lembrar(estado.ultima_execucao_h1, salvo.ultimo_dia_horario1);
        lembrar(estado.ultima_execucao_h2, salvo.ultimo_dia_horario2);
    }
    const EstadoAgenda antes = estado;
    passo_agendamento(cfg, agora, estado);
    if (recuperar_ligado) recuperar(cfg, agora, mudou(antes, estado), estado);
    if (mudou(antes, estado)) salvar_datas(estado);
}

}  // namespace halvora
