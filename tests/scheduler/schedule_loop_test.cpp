/*
 * Tests the ordinary scheduler. It covers dia_semana_habilitado's day rules and how
 * ler_numero_horario reads hours and minutes. passo_agendamento is checked for its one-minute
 * window, the once-per-date memory kept in EstadoAgenda, two slots in the same minute, configs
 * that start nothing, and a call refused while backup_lock is held. Finally, thread_agendamento is
 * checked to read the saved config, start a backup in the slot's minute and stop soon after
 * parar_rodando. The step tests use a TempHome and read back its log lines.
 */
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "scheduler/schedule_loop.h"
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

// 2025-03-10 is a Monday.
std::tm momento(int dia, int h, int m, int s) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    // tm_mon counts from zero, so 2 is March.
    t.tm_mon = 2;
    t.tm_mday = dia;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    std::mktime(&t);  // fills tm_wday
    return t;
}

long contar(const std::vector<std::string>& linhas, const std::string& texto) {
    return std::count(linhas.begin(), linhas.end(), texto);
}

// Unlike the catch-up tests, executar_perdido is left at its default.
Config agenda(std::initializer_list<std::pair<const char*, Config>> valores) {
    Config c = config_padrao();
    for (const auto& [k, v] : valores) c[k] = v;
    return c;
}

// "diario", or no type at all, enables every day even when the day's flag is off. Any other type,
// including "Diario" or 1, uses the flags. "sim" and true count as on; "", null and a missing key
// count as off.
TEST(DiaSemana, DiarioSempreSemanalPelasFlags) {
    const std::tm segunda = momento(10, 12, 0, 0), domingo = momento(16, 12, 0, 0);
    struct Caso {
        Config cfg;
        std::tm dia;
        bool esperado;
    };
    Config sem_tipo = config_padrao();
    sem_tipo.erase("agendar_tipo");
    sem_tipo["dia_dom"] = 0;
    Config semanal_sem_chave = agenda({{"agendar_tipo", "semanal"}});
    semanal_sem_chave.erase("dia_seg");
    const std::vector<Caso> casos = {
        {agenda({{"agendar_tipo", "diario"}, {"dia_dom", 0}}), domingo, true},
        {sem_tipo, domingo, true},
        {agenda({{"agendar_tipo", "semanal"}}), segunda, true},
        {agenda({{"agendar_tipo", "semanal"}}), domingo, false},
        {agenda({{"agendar_tipo", "Diario"}}), domingo, false},
        {agenda({{"agendar_tipo", 1}}), domingo, false},
        {agenda({{"agendar_tipo", "semanal"}, {"dia_dom", "sim"}}), domingo, true},
        {agenda({{"agendar_tipo", "semanal"}, {"dia_dom", ""}}), domingo, false},
        {agenda({{"agendar_tipo", "semanal"}, {"dia_dom", nullptr}}), domingo, false},
        {agenda({{"agendar_tipo", "semanal"}, {"dia_dom", true}}), domingo, true},
        {semanal_sem_chave, segunda, false},
    };
    for (size_t i = 0; i < casos.size(); ++i)
        EXPECT_EQ(dia_semana_habilitado(casos[i].cfg, casos[i].dia), casos[i].esperado) << "caso " << i;
}

// Strings may have surrounding spaces and a sign. Numbers are cut toward zero, so 8.9 gives 8 and
// -0.5 gives 0. Empty or partial strings, decimal strings, a space after the sign, booleans, null,
// arrays and values too large to fit give nothing.
TEST(LeituraHorario, TextoInteiroOuNumero) {
    const std::vector<std::pair<Config, std::optional<long long>>> casos = {
        {"08", 8}, {" 8 ", 8}, {"+7", 7}, {"-0", 0}, {8, 8}, {8.9, 8}, {-0.5, 0}, {"", std::nullopt},
        {"7a", std::nullopt}, {"8.0", std::nullopt}, {"- 1", std::nullopt}, {true, std::nullopt},
        {nullptr, std::nullopt}, {Config::array({8}), std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(ler_numero_horario(valor), esperado) << valor.dump();
}

// The default slot 1 is 08:00. It starts from 08:00:00 through 08:00:59, but not at 07:59:59,
// 08:01:00 or in the evening.
TEST(PassoAgenda, JanelaDeUmMinutoAPartirDoHorario) {
    const std::vector<std::pair<std::tm, bool>> casos = {
        {momento(10, 8, 0, 0), true},   {momento(10, 8, 0, 59), true}, {momento(10, 8, 1, 0), false},
        {momento(10, 7, 59, 59), false}, {momento(10, 20, 0, 0), false},
    };
    for (const auto& [agora, inicia] : casos) {
        TempHome home;
        EstadoAgenda estado;
        passo_agendamento(config_padrao(), agora, estado);
        const auto linhas = home.mensagens_log();
        EXPECT_EQ(contar(linhas, "Horário agendado 1 atingido (08:00)."), inicia ? 1 : 0) << agora.tm_min;
        EXPECT_EQ(contar(linhas, "Iniciando backup..."), inicia ? 1 : 0);
        EXPECT_EQ(estado.ultima_execucao_h1.has_value(), inicia);
    }
}

// Only one backup runs across the three passes on the 10th. The next day's run then records the
// 11th.
TEST(PassoAgenda, CadaHorarioUmaVezPorData) {
    TempHome home;
    EstadoAgenda estado;
    const Config cfg = config_padrao();
    passo_agendamento(cfg, momento(10, 8, 0, 1), estado);
    passo_agendamento(cfg, momento(10, 8, 0, 21), estado);
    // The time moved later on the same day: the slot already ran today.
    passo_agendamento(agenda({{"hora1", "09"}}), momento(10, 9, 0, 5), estado);
    EXPECT_EQ(contar(home.mensagens_log(), "Iniciando backup..."), 1);
    passo_agendamento(cfg, momento(11, 8, 0, 5), estado);
    EXPECT_EQ(contar(home.mensagens_log(), "Iniciando backup..."), 2);
    EXPECT_EQ(estado.ultima_execucao_h1, (Data{2025, 3, 11}));
}

// Both slots are at 08:00. Slot 1 is announced first, and its totals line comes before slot 2 is
// announced.
TEST(PassoAgenda, DoisHorariosNoMesmoMinutoRodamEmOrdem) {
    TempHome home;
    EstadoAgenda estado;
    passo_agendamento(agenda({{"modo_agendamento", "2"}, {"hora2", "8"}, {"minuto2", 0}}), momento(10, 8, 0, 10),
                      estado);
    const auto linhas = home.mensagens_log();
    const auto h1 = std::find(linhas.begin(), linhas.end(), "Horário agendado 1 atingido (08:00).");
    const auto h2 = std::find(linhas.begin(), linhas.end(), "Horário agendado 2 atingido (08:00).");
    ASSERT_NE(h1, linhas.end());
    ASSERT_NE(h2, linhas.end());
    EXPECT_LT(h1, h2);
    EXPECT_EQ(contar(linhas, "Iniciando backup..."), 2);
    // The second run starts only after the first one's totals line.
    const auto totais = std::find_if(linhas.begin(), linhas.end(),
                                     [](const std::string& l) { return l.rfind("Backup(s) finalizado(s)", 0) == 0; });
    EXPECT_LT(totais, h2);
}

// None of these log anything or mark a slot. Mode 2 given as a number does not enable slot 2. An
// invalid hora2 or minuto2 also blocks slot 1, and "Diario" falls back to day flags that are off
// on a Monday.
TEST(PassoAgenda, CasosQueNaoIniciamNada) {
    const std::tm oito = momento(10, 8, 0, 0);
    const std::vector<std::pair<const char*, Config>> casos = {
        {"modo 2 como número", agenda({{"modo_agendamento", 2}, {"hora1", "03"}, {"hora2", "08"}})},
        {"hora2 vazia bloqueia o horário 1", agenda({{"hora2", ""}})},
        {"hora2 24 bloqueia o horário 1", agenda({{"hora2", "24"}})},
        {"minuto2 60", agenda({{"minuto2", "60"}})},
        {"hora1 ilegível", agenda({{"hora1", "8h"}})},
        {"semanal sem dias", agenda({{"agendar_tipo", "semanal"}, {"dia_seg", 0}})},
        {"Diario com maiúscula numa segunda desligada", agenda({{"agendar_tipo", "Diario"}, {"dia_seg", 0}})},
    };
    for (const auto& [nome, cfg] : casos) {
        TempHome home;
        EstadoAgenda estado;
        passo_agendamento(cfg, oito, estado);
        EXPECT_EQ(home.mensagens_log(), std::vector<std::string>{}) << nome;
        EXPECT_FALSE(estado.ultima_execucao_h1 || estado.ultima_execucao_h2) << nome;
    }
}

TEST(PassoAgenda, HorarioNumericoELogadoComDoisDigitos) {
    TempHome home;
    EstadoAgenda estado;
    // 7.9 is cut to 7 and " 5 " reads as 5, so the log shows 07:05.
    passo_agendamento(agenda({{"hora1", 7.9}, {"minuto1", " 5 "}}), momento(10, 7, 5, 30), estado);
    EXPECT_EQ(contar(home.mensagens_log(), "Horário agendado 1 atingido (07:05)."), 1);
}

// This thread holds backup_lock, so the step runs on another thread and finds the lock taken. The
// refused call is logged once, yet the slot is marked for the 10th, so the pass 20 s later in the
// same minute starts nothing.
TEST(PassoAgenda, ChamadaRecusadaAindaMarcaOHorario) {
    TempHome home;
    EstadoAgenda estado;
    {
        std::lock_guard manual(backup_lock);  // a manual backup is running
        std::thread([&] { passo_agendamento(config_padrao(), momento(10, 8, 0, 0), estado); }).join();
    }
    passo_agendamento(config_padrao(), momento(10, 8, 0, 20), estado);
    const auto linhas = home.mensagens_log();
    EXPECT_EQ(contar(linhas, "Backup já está rodando, ignorando chamada."), 1);
    EXPECT_EQ(contar(linhas, "Iniciando backup..."), 0);
    EXPECT_EQ(estado.ultima_execucao_h1, (Data{2025, 3, 10}));
}

TEST(LacoAgenda, CarregaAConfiguracaoIniciaNoMinutoEParaComRodando) {
    TempHome home;
    std::tm agora = plataforma::hora_local(std::time(nullptr));
    // Past second 50, the test sleeps into the next minute so the loop sees the slot's minute. For
    // example, at 12:00:55 it sleeps 6 s.
    if (agora.tm_sec > 50) {
        std::this_thread::sleep_for(std::chrono::seconds(61 - agora.tm_sec));
        agora = plataforma::hora_local(std::time(nullptr));
    }
    Config cfg = config_padrao();
    cfg["hora1"] = std::to_string(agora.tm_hour);
    cfg["minuto1"] = std::to_string(agora.tm_min);
    salvar_config(cfg);

    std::thread laco(thread_agendamento);
    EXPECT_TRUE(teste::aguardar(
        [&] {
            const auto l = home.mensagens_log();
            return std::find(l.begin(), l.end(), "Iniciando backup...") != l.end();
        },
        10s));
    // The join must finish within 3 s of parar_rodando, so the loop notices the stop well before a
    // full minute passes.
    parar_rodando();
    const auto antes = std::chrono::steady_clock::now();
    laco.join();
    EXPECT_LT(std::chrono::steady_clock::now() - antes, 3s);
}

}  // namespace
}  // namespace halvora
