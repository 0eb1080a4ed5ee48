/*
 * Checks MarcaDeData. It returns formatar_linha_data's "===== DD/MM/YYYY =====" line when the day
 * of a new log line differs from the previous one, and an empty string otherwise. For the first
 * line in a process, the previous day comes from the file's last write time, and an empty or
 * missing file gets no mark. The last test goes through log() to see the date line land in the
 * real log file.
 */
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/log_date_line.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace halvora {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

// Only the date and hour are set, which is all the day comparison needs.
std::tm momento(int ano, int mes, int dia, int h) {
    std::tm t{};
    t.tm_year = ano - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = h;
    return t;
}

void envelhecer(const fs::path& arquivo, std::chrono::hours quanto) {
    // The file's modification time is set into the past, which is how "last written on another
    // day" is simulated.
    fs::last_write_time(arquivo, fs::file_time_type::clock::now() - quanto);
}

TEST(LinhaDeData, SoQuandoODiaMudaEntreDuasLinhas) {
    TempHome home;
    const fs::path arquivo = home.caminho("log.txt");
    MarcaDeData marca;
    // A new file has no line before the first.
    EXPECT_EQ(marca.antes_da_linha(momento(2026, 12, 15, 23), arquivo), "");
    EXPECT_EQ(marca.antes_da_linha(momento(2026, 12, 15, 23), arquivo), "");
    // From 15/12 at 23h to 16/12 at 0h the day changes, so a mark is expected even though only one
    // hour has passed.
    EXPECT_EQ(marca.antes_da_linha(momento(2026, 12, 16, 0), arquivo), "===== 16/12/2026 =====");
    EXPECT_EQ(marca.antes_da_linha(momento(2026, 12, 16, 9), arquivo), "");
    // Same day of another month or year is another day.
    EXPECT_EQ(marca.antes_da_linha(momento(2027, 1, 16, 9), arquivo), "===== 16/01/2027 =====");
}

TEST(LinhaDeData, PrimeiraLinhaDoProcessoComparaComAUltimaEscritaDoArquivo) {
    TempHome home;
    const fs::path arquivo = home.caminho("log.txt");
    escrever_arquivo(arquivo.string(), "[10:00:00] de outro dia\n");
    envelhecer(arquivo, std::chrono::hours(48));
    const std::tm agora = [] {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    }();
    // A fresh MarcaDeData has no previous line, so the file written 48 hours ago supplies the
    // previous day and a mark is due.
    EXPECT_EQ(MarcaDeData().antes_da_linha(agora, arquivo), formatar_linha_data(agora));
    fs::last_write_time(arquivo, fs::file_time_type::clock::now());
    EXPECT_EQ(MarcaDeData().antes_da_linha(agora, arquivo), "") << "escrito hoje: nada a marcar";
    escrever_arquivo(arquivo.string(), "");
    envelhecer(arquivo, std::chrono::hours(48));
    // An empty file has no line to separate from, so its age does not matter.
    EXPECT_EQ(MarcaDeData().antes_da_linha(agora, arquivo), "") << "arquivo vazio";
}

// Through log(): a log file last written two days ago gets the date before the new line,
// which keeps its [HH:MM:SS] form; the next line of the same day gets none.
TEST(LinhaDeData, LogDeOutroDiaGanhaADataAntesDaNovaLinha) {
    TempHome home;
    escrever_arquivo(LOG_FILE, "[23:10:00] linha antiga\n");
    envelhecer(LOG_FILE, std::chrono::hours(48));
    log("primeira de hoje");
    log("segunda de hoje");
    std::istringstream in(ler_arquivo(LOG_FILE));
    std::vector<std::string> linhas;
    for (std::string l; std::getline(in, l);) linhas.push_back(l);
    // Four lines are expected: the old line, the date line, and the two new lines, with no second
    // date line.
    ASSERT_EQ(linhas.size(), 4u);
    const std::time_t t = std::time(nullptr);
    std::tm hoje{};
    localtime_r(&t, &hoje);
    EXPECT_EQ(linhas[1], formatar_linha_data(hoje));
    // substr(10) skips the "[HH:MM:SS]" stamp, leaving the space and the message.
    EXPECT_EQ(linhas[2].substr(10), " primeira de hoje");
    EXPECT_EQ(linhas[2][0], '[');
    EXPECT_EQ(linhas[3].substr(10), " segunda de hoje");
}

}  // namespace
}  // namespace halvora
