/*
 * Checks the event log. formatar_linha_log puts a zero-padded [HH:MM:SS] stamp before an unchanged
 * message. log sends each line to the log file, to the hook set with instalar_gancho_log, and to
 * standard output. A failing sink must not stop the others, and lines written from several threads
 * must stay whole.
 */
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/interface_hooks.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace halvora {
namespace {

using teste::ler_arquivo;
using teste::TempHome;

// Only the time fields are set; the date fields stay zero, since the stamp uses only hours,
// minutes and seconds.
std::tm hora(int h, int m, int s) {
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(LinhaDeLog, CarimboComDoisDigitosEMensagemIntacta) {
    EXPECT_EQ(formatar_linha_log(hora(23, 59, 59), "antes"), "[23:59:59] antes");
    EXPECT_EQ(formatar_linha_log(hora(0, 0, 0), "depois"), "[00:00:00] depois");
    EXPECT_EQ(formatar_linha_log(hora(8, 5, 3), "a\nb"), "[08:05:03] a\nb");
}

TEST(Log, ArquivoRecebeLinhasUtf8EmOrdemComMensagensDeVariasLinhas) {
    TempHome home;
    log("Configuração salva com sucesso.");
    log("erro longo\nsegunda linha");
    const std::string arquivo = ler_arquivo(LOG_FILE);
    ASSERT_GE(arquivo.size(), 3u);
    // The log file must not begin with a UTF-8 byte-order mark.
    EXPECT_NE(arquivo.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // A message with a newline is read back as two lines.
    EXPECT_EQ(home.mensagens_log(),
              (std::vector<std::string>{"Configuração salva com sucesso.", "erro longo", "segunda linha"}));
    EXPECT_EQ(arquivo.back(), '\n');
}

TEST(Log, VistaRecebeAMesmaLinhaSomenteComGanchoInstalado) {
    TempHome home;
    log("antes da janela");
    std::vector<std::string> vista;
    instalar_gancho_log([&](const std::string& linha) { vista.push_back(linha); });
    log("com janela");
    instalar_gancho_log(nullptr);
    log("janela fechada");
    ASSERT_EQ(vista.size(), 1u);
    // substr(11) skips the 10-character stamp and its space, leaving the message exactly.
    EXPECT_EQ(vista[0].substr(11), "com janela");
    EXPECT_EQ(home.mensagens_log().size(), 3u);
}

TEST(Log, FalhaDeUmDestinoNaoImpedeOsOutros) {
    TempHome home;
    int vistas = 0;
    instalar_gancho_log([&](const std::string&) {
        ++vistas;
        throw std::runtime_error("vista destruída");
    });
    // Both the hook and the file fail here, yet log must not throw, standard output still gets the
    // line, and the missing folder is not recreated.
    std::filesystem::remove_all(APPDATA_DIR);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(log("sem pasta"));
    const std::string saida = testing::internal::GetCapturedStdout();
    instalar_gancho_log(nullptr);
    EXPECT_NE(saida.find("] sem pasta\n"), std::string::npos);
    EXPECT_EQ(vistas, 1);
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));

    std::filesystem::create_directories(APPDATA_DIR);
    log("pasta de volta");
    EXPECT_EQ(home.mensagens_log(), std::vector<std::string>{"pasta de volta"});
}

TEST(Log, LinhasDeVariasThreadsNuncaSeMisturam) {
    TempHome home;
    const std::string longa(5000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) log("t" + std::to_string(t) + " " + longa);
        });
    for (auto& th : threads) th.join();
    const auto linhas = home.mensagens_log();
    ASSERT_EQ(linhas.size(), 800u);
    for (const auto& l : linhas) {
        // Each line is "tN " (3 characters) plus 5000 x's, so any interleaved write would change
        // its length or content.
        ASSERT_EQ(l.size(), 3 + longa.size());
        EXPECT_EQ(l.substr(3), longa);
    }
}

}  // namespace
}  // namespace halvora
