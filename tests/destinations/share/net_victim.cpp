// A process in the middle of a share command that never ends, as an agent in a backup run,
// for the tests that end it: with "sinal" it waits for a signal; with "sair" it takes the
// agent's quit path once the command has started (the fake `net` has recorded its call and
// the process it started).
#include "platform/net_command.h"
#include "platform/process_runner.h"
#include "runtime/lifecycle.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    namespace plataforma = halvora::plataforma;
    const std::string modo = argc > 1 ? argv[1] : "";
    std::thread([] {
        try {
            plataforma::executar_processo({plataforma::programa_net(), {"use", "\\\\srv\\pasta", "senha-secreta"},
                                           plataforma::DestinoSaida::nulo, std::chrono::minutes(10)});
        } catch (...) {
        }
    }).detach();
    if (modo == "sair") {
        const char* registro = std::getenv("NET_FALSO_REGISTRO");
        for (int i = 0; i < 2000 && registro; ++i) {
            // The call and the process it started are both recorded before the agent quits.
            std::error_code ec, ec_neto;
            if (std::filesystem::file_size(registro, ec) > 0 && !ec &&
                std::filesystem::file_size(std::string(registro) + ".netos", ec_neto) > 0 && !ec_neto)
                halvora::encerrar_processo();
            std::this_thread::sleep_for(10ms);
        }
        return 2;
    }
    std::this_thread::sleep_for(10min);
    return 3;
}
