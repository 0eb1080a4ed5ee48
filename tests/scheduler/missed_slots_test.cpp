// Catch-up of missed slots, one pass at a time with a given `agora`, through real (empty)
// backup runs in a temporary home.
#include "runtime/agent_state.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "scheduler/missed_slots.h"
#include "platform/environment.h"
#include "support/agent_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::TempHome;

// A local time written "YYYY-MM-DD HH:MM[:SS]". In March 2025 the 10th is a Monday, the
// 14th a Friday, the 15th and 16th a weekend.
std::tm momento(const char* texto) {
    // Parses the date and hour, then seconds only when a ':' follows. Anything left over fails the
    // calling test. tm_isdst of -1 lets mktime choose daylight saving, and mktime normalises the
    // fields and fills tm_wday, which the weekly cases depend on.
    std::tm t{};
    const char* fim = strptime(texto, "%Y-%m-%d %H:%M", &t);
    if (fim && *fim == ':') fim = strptime(fim + 1, "%S", &t);
    EXPECT_TRUE(fim && *fim == '\0') << texto;
    t.tm_isdst = -1;
    std::mktime(&t);
    return t;
}

// The default config with executar_perdido on, then the given keys replace defaults one by one.
Config agenda(std::initializer_list<std::pair<const char*, Config>> valores) {
    Config c = config_padrao();
    c["executar_perdido"] = 1;
    for (const auto& [k, v] : valores) c[k] = v;
    return c;
}

// Weekly schedule with the default day flags. The cases below expect no catch-up on Saturday or
// Sunday and nothing once Monday to Friday are off, so these defaults leave the weekend off.
const Config SEMANAL = agenda({{"agendar_tipo", "semanal"}});

// Writes the persisted last-run date of each slot. An empty optional clears it, so h2 is cleared
// unless given.
void ultimo_dia(const std::optional<std::string>& h1, const std::optional<std::string>& h2 = {}) {
    atualizar_estado_agente([&](EstadoAgente& e) {
        e.ultimo_dia_horario1 = h1;
        e.ultimo_dia_horario2 = h2;
    });
}

// Number of backups started, counted by their opening line.
long backups(const TempHome& home) {
    const auto l = home.mensagens_log();
    return std::count(l.begin(), l.end(), "Iniciando backup...");
}

// Only the lines announcing a missed slot, found by the " perdido (" marker.
std::vector<std::string> perdidos(const TempHome& home) {
    std::vector<std::string> r;
    for (const std::string& l : home.mensagens_log())
        if (l.find(" perdido (") != std::string::npos) r.push_back(l);
    return r;
}

// The search runs on the first pass and after a gap over 60 s, for example 61 s or an 8-hour
// sleep. It does not run for gaps up to 60 s, or when the clock moved back.
TEST(Perdidos, ClockJumpsThatCanSkipASlotsMinute) {
    const std::time_t t = 1'741'600'000;
    EXPECT_TRUE(procurar_perdidos(std::nullopt, t)) << "o primeiro passo";
    EXPECT_FALSE(procurar_perdidos(t, t + 20));
    EXPECT_FALSE(procurar_perdidos(t, t + 60));
    EXPECT_TRUE(procurar_perdidos(t, t + 61));
    EXPECT_TRUE(procurar_perdidos(t, t + 8 * 3600)) << "acordou de uma suspensão";
    EXPECT_FALSE(procurar_perdidos(t, t - 3600)) << "o relógio voltou";
}

// Slot 1 is at 08:00 by default. At 07:00 on the 10th, today's slot is still ahead, so the latest
// missed one is the 9th's and the saved date becomes 2025-03-09. An unreadable saved date counts
// as never run. An invalid hora2 stops even slot 1. Without mode 2, slot 2 is ignored and its date
// is left as it was.
TEST(Perdidos, OneCatchUpForTheLatestMissedDayAndNoneOnDisabledDays) {
    struct Caso {
        const char* nome;
        Config cfg;
        std::optional<std::string> h1, h2;
        std::tm agora;
        std::vector<std::string> linhas;  // the missed-slot lines; one backup when any
        std::optional<std::string> salvo_h1, salvo_h2;
    };
    const std::string AGORA = "; executando o backup agora.";
    const std::vector<Caso> casos = {
        {"perdido hoje", agenda({}), "2025-03-07", {}, momento("2025-03-10 10:00"),
         {"Horário agendado 1 perdido (08:00 de 10/03/2025)" + AGORA}, "2025-03-10", {}},
        {"hoje ainda não chegou: ontem", agenda({}), "2025-03-08", {}, momento("2025-03-10 07:00"),
         {"Horário agendado 1 perdido (08:00 de 09/03/2025)" + AGORA}, "2025-03-09", {}},
        {"já rodou hoje", agenda({}), "2025-03-10", {}, momento("2025-03-10 23:00"), {}, "2025-03-10", {}},
        {"domingo desligado, sexta rodou", SEMANAL, "2025-03-14", {}, momento("2025-03-16 10:00"), {}, "2025-03-14", {}},
        {"sábado desligado, sexta rodou", SEMANAL, "2025-03-14", {}, momento("2025-03-15 10:00"), {}, "2025-03-14", {}},
        {"sexta perdida, visto no domingo", SEMANAL, "2025-03-13", {}, momento("2025-03-16 10:00"),
         {"Horário agendado 1 perdido (08:00 de 14/03/2025)" + AGORA}, "2025-03-14", {}},
        {"semanal sem dias", agenda({{"agendar_tipo", "semanal"}, {"dia_seg", 0}, {"dia_ter", 0}, {"dia_qua", 0},
                                     {"dia_qui", 0}, {"dia_sex", 0}}),
         "2025-03-01", {}, momento("2025-03-10 10:00"), {}, "2025-03-01", {}},
        {"horário ilegível", agenda({{"hora2", "25"}}), "2025-03-01", {}, momento("2025-03-10 10:00"), {}, "2025-03-01", {}},
        {"nunca rodou", agenda({}), {}, {}, momento("2025-03-10 10:00"),
         {"Horário agendado 1 perdido (08:00 de 10/03/2025)" + AGORA}, "2025-03-10", {}},
        {"data salva ilegível", agenda({}), "10/03/2025", {}, momento("2025-03-10 10:00"),
         {"Horário agendado 1 perdido (08:00 de 10/03/2025)" + AGORA}, "2025-03-10", {}},
        {"os dois perdidos: um só backup", agenda({{"modo_agendamento", "2"}, {"hora2", "12"}}), "2025-03-09",
         "2025-03-09", momento("2025-03-10 15:00"),
         {"Horário agendado 1 perdido (08:00 de 10/03/2025)" + AGORA,
          "Horário agendado 2 perdido (12:00 de 10/03/2025)" + AGORA},
         "2025-03-10", "2025-03-10"},
        {"só o segundo perdido", agenda({{"modo_agendamento", "2"}, {"hora2", "12"}}), "2025-03-10", "2025-03-09",
         momento("2025-03-10 15:00"), {"Horário agendado 2 perdido (12:00 de 10/03/2025)" + AGORA}, "2025-03-10",
         "2025-03-10"},
        {"segundo horário fora do modo 2", agenda({{"hora2", "12"}}), "2025-03-10", "2025-03-09", momento("2025-03-10 15:00"),
         {}, "2025-03-10", "2025-03-09"},
    };
    // Each case starts from a fresh home and a fresh in-memory EstadoAgenda, with the search
    // turned on. When both slots are missed, both lines appear but only one backup runs.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TempHome home;
        ultimo_dia(caso.h1, caso.h2);
        EstadoAgenda estado;
        passo_com_perdidos(caso.cfg, caso.agora, true, estado);
        EXPECT_EQ(perdidos(home), caso.linhas);
        EXPECT_EQ(backups(home), caso.linhas.empty() ? 0 : 1);
        const EstadoAgente salvo = carregar_estado_agente();
        EXPECT_EQ(salvo.ultimo_dia_horario1, caso.salvo_h1);
        EXPECT_EQ(salvo.ultimo_dia_horario2, caso.salvo_h2);
        // When slot 1 ran for the 10th, the in-memory state must record the same day as the file.
        if (caso.salvo_h1 == "2025-03-10") {
            EXPECT_EQ(estado.ultima_execucao_h1, (Data{2025, 3, 10}));
        }
    }
}

// One slot at 08:00, last run on the 9th. The test steps through a start-up, a sleep past the
// slot, later passes, restarts and the next day, and counts backups after each step.
TEST(Perdidos, NeverTwiceOnOneDayAcrossRestartsAndClockJumps) {
    TempHome home;
    const Config cfg = agenda({});
    ultimo_dia("2025-03-09");
    // Start-up at 07:00: nothing missed (yesterday's slot ran), today's still ahead.
    EstadoAgenda estado;
    passo_com_perdidos(cfg, momento("2025-03-10 07:00"), true, estado);
    EXPECT_EQ(backups(home), 0);
    // The computer sleeps through 08:00; the pass after the wake catches up once.
    passo_com_perdidos(cfg, momento("2025-03-10 09:30"), procurar_perdidos(0, 9000), estado);
    EXPECT_EQ(perdidos(home), std::vector<std::string>{"Horário agendado 1 perdido (08:00 de 10/03/2025); executando o backup agora."});
    // Neither the pass 20 s later without a search nor the 11:00 pass with one starts another
    // backup.
    passo_com_perdidos(cfg, momento("2025-03-10 09:30:20"), false, estado);
    passo_com_perdidos(cfg, momento("2025-03-10 11:00"), true, estado);
    EXPECT_EQ(backups(home), 1);
    // A restart the same day, even within the slot's minute, does not run it again.
    for (const std::tm& agora : {momento("2025-03-10 08:00:10"), momento("2025-03-10 12:00")}) {
        EstadoAgenda reinicio;
        passo_com_perdidos(cfg, agora, true, reinicio);
    }
    EXPECT_EQ(backups(home), 1);
    // The next day runs as usual.
    passo_com_perdidos(cfg, momento("2025-03-11 08:00:05"), false, estado);
    EXPECT_EQ(backups(home), 2);
    EXPECT_EQ(carregar_estado_agente().ultimo_dia_horario1, "2025-03-11");
}

// At 08:00:10 on the 10th, slot 1 runs normally, and that same run covers slot 2, missed on the
// 9th. Slot 2 is then marked for the 9th, not the 10th, so its 12:00 run today still happens.
TEST(Perdidos, AnOrdinaryRunInTheSamePassCoversTheMissedSlot) {
    TempHome home;
    const Config cfg = agenda({{"modo_agendamento", "2"}, {"hora2", "12"}});
    ultimo_dia("2025-03-09", "2025-03-08");  // slot 2 missed on the 9th
    EstadoAgenda estado;
    passo_com_perdidos(cfg, momento("2025-03-10 08:00:10"), true, estado);
    EXPECT_EQ(backups(home), 1);
    EXPECT_EQ(perdidos(home),
              std::vector<std::string>{
                  "Horário agendado 2 perdido (12:00 de 09/03/2025); coberto pelo backup que acabou de ser feito."});
    EXPECT_EQ(estado.ultima_execucao_h2, (Data{2025, 3, 9})) << "today's 12:00 still runs";
    passo_com_perdidos(cfg, momento("2025-03-10 12:00:05"), false, estado);
    EXPECT_EQ(backups(home), 2);
}

// The option is off by default, or when set to 0, and a string or boolean turns it off with one
// warning that shows the value as dump prints it. In every case no catch-up happens. After saving
// the 10th as slot 1's date, a pass at 08:00:30 still runs the slot, because only the catch-up
// path reads that date.
TEST(Perdidos, OffOrOfTheWrongKindTheLoopIsTheOrdinaryOne) {
    const std::vector<std::pair<Config, std::vector<std::string>>> casos = {
        {config_padrao(), {}},
        {agenda({{"executar_perdido", 0}}), {}},
        {agenda({{"executar_perdido", "sim"}}), {"Opção de executar backups perdidos inválida (\"sim\"); desligada."}},
        {agenda({{"executar_perdido", true}}), {"Opção de executar backups perdidos inválida (true); desligada."}},
    };
    for (const auto& [cfg, linhas] : casos) {
        SCOPED_TRACE(cfg["executar_perdido"].dump());
        TempHome home;
        ultimo_dia("2025-03-01");
        EstadoAgenda estado;
        passo_com_perdidos(cfg, momento("2025-03-10 10:00"), true, estado);
        EXPECT_EQ(home.mensagens_log(), linhas);
        // Restarted within the slot's minute after it ran: it runs again, as without the option.
        ultimo_dia("2025-03-10");
        passo_com_perdidos(cfg, momento("2025-03-10 08:00:30"), true, estado);
        EXPECT_EQ(backups(home), 1);
        EXPECT_TRUE(perdidos(home).empty());
    }
}

TEST(Perdidos, TheLoopCatchesUpAtStartUp) {
    TempHome home;
    std::tm agora = plataforma::hora_local(std::time(nullptr));
    // If the clock is inside 00:00, the test sleeps into the next minute, so the slot runs as
    // missed and not as an ordinary run. For example, at 00:00:40 it sleeps 21 s.
    if (agora.tm_hour == 0 && agora.tm_min == 0) std::this_thread::sleep_for(std::chrono::seconds(61 - agora.tm_sec));
    Config cfg = agenda({{"hora1", "00"}, {"minuto1", "00"}});
    salvar_config(cfg);
    // A last run far in the past makes today's 00:00 slot, already passed, the one caught up at
    // start-up.
    ultimo_dia("2000-01-01");
    std::thread laco(thread_agendamento);
    const bool viu = teste::aguardar([&] { return backups(home) == 1; }, 10s);
    // parar_rodando ends the loop so join returns. viu is checked only after the thread is
    // stopped.
    parar_rodando();
    laco.join();
    EXPECT_TRUE(viu);
    ASSERT_EQ(perdidos(home).size(), 1u);
    // Only the prefix is checked, because the date in the line is today's.
    EXPECT_EQ(perdidos(home)[0].rfind("Horário agendado 1 perdido (00:00 de ", 0), 0u);
}

}  // namespace
}  // namespace halvora
