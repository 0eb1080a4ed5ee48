// The log file facing what is not a regular file: a FIFO in its place (once blocked the
// thread that logged for good) or a folder gets nothing, and the other sinks still get the line.
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/interface_hooks.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora {
namespace {

using namespace std::chrono_literals;

TEST(ArquivoDeLog, FifoOuPastaNoLugarNaoTravamNemRecebem) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "pasta");
        teste::TempHome home;
        if (fifo) ASSERT_EQ(::mkfifo(LOG_FILE.c_str(), 0600), 0);
        else std::filesystem::create_directories(LOG_FILE);
        // A reader on the FIFO would make a blocking writer succeed; with none, it must not wait.
        std::vector<std::string> vista;
        instalar_gancho_log([&](const std::string& linha) { vista.push_back(linha); });
        auto feito = std::async(std::launch::async, [] { log("linha"); });
        if (feito.wait_for(5s) != std::future_status::ready) {
            const int fd = ::open(LOG_FILE.c_str(), O_RDWR | O_NONBLOCK);  // releases the blocked open
            feito.wait();
            ::close(fd);
            FAIL() << "log travou";
        }
        instalar_gancho_log(nullptr);
        EXPECT_EQ(vista.size(), 1u);
        EXPECT_FALSE(std::filesystem::is_regular_file(LOG_FILE));
    }
}

TEST(ArquivoDeLog, CriadoSoParaODono) {
    teste::TempHome home;
    log("primeira");
    struct stat st {};
    ASSERT_EQ(::stat(LOG_FILE.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(home.mensagens_log(), std::vector<std::string>{"primeira"});
}

}  // namespace
}  // namespace halvora
