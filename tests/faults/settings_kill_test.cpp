#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace halvora {
namespace {

using teste::TempHome;

// Starts the victim and waits for its first complete save.
pid_t iniciar_vitima(const std::string& saida) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(SAVE_VICTIM), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, SAVE_VICTIM, &acoes, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&acoes);
    for (int i = 0; i < 1000 && teste::ler_arquivo(saida).find("pronto") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pid;
}

TEST(MorteDuranteSalvamento, ArquivoSempreInteiroAntigoOuNovo) {
    TempHome home;
    std::mt19937 aleatorio(20261216);
    std::uniform_int_distribution<int> atraso_us(0, 30000);
    const std::string saida = home.caminho("vitima.out");
    int mortes = 0;
    for (int i = 0; i < 200; ++i) {
        const pid_t pid = iniciar_vitima(saida);
        std::this_thread::sleep_for(std::chrono::microseconds(atraso_us(aleatorio)));
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        mortes += WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;

        const Config cfg = carregar_config();
        ASSERT_TRUE(cfg.contains("versao")) << "tentativa " << i << ": arquivo ilegível ou incompleto";
        const std::string v = cfg["versao"];
        ASSERT_TRUE(v == "A" || v == "B") << v;
        EXPECT_EQ(cfg["senha_rede"], "senha " + v);
        EXPECT_TRUE(cfg["carga"] == std::string(256 * 1024, v == "A" ? 'a' : 'b')) << "carga de outra versão";
    }
    EXPECT_EQ(mortes, 200);

    // A save after the kills leaves no temporary file behind.
    salvar_config(carregar_config());
    for (const auto& e : std::filesystem::directory_iterator(APPDATA_DIR))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    std::cout << "[ faults ] 200 mortes durante salvamentos; o arquivo ficou sempre inteiro\n";
}

}  // namespace
}  // namespace halvora
