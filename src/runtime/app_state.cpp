/*
 * Holds the process-wide paths and flags and a stop signal that sleeping threads share.
 * fixar_pasta_dados must run before fixar_valores_processo, because the config and log paths are
 * derived from APPDATA_DIR. parar_rodando and dormir_enquanto_rodando both use trava_parada and
 * sinal_parada, so a sleeper wakes as soon as the agent stops.
 */
#include "runtime/app_state.h"

#include "platform/environment.h"
#include "runtime/utf8_path.h"

#include <condition_variable>

namespace halvora {

std::string APPDATA_DIR;
std::string EXECUTABLE_PATH;
std::string CONFIG_FILE;
std::string LOG_FILE;
std::vector<std::string> PASTAS_PADRAO;
bool GDRIVE_DISPONIVEL = false;

std::atomic<bool> rodando{true};
std::mutex backup_lock;
std::atomic<bool> conexao_rede_ativa{false};
std::atomic<bool> backup_em_andamento{false};

namespace {

std::mutex trava_parada;
std::condition_variable sinal_parada;

}  // namespace

void parar_rodando() {
    {
        std::lock_guard lk(trava_parada);
        // Changed under the lock, so a thread that has just checked the predicate and is about to
        // wait cannot miss the notification.
        rodando = false;
    }
    sinal_parada.notify_all();
}

bool dormir_enquanto_rodando(std::chrono::milliseconds limite) {
    std::unique_lock lk(trava_parada);
    // The predicate is checked again after spurious wakeups; the wait ends early once rodando is
    // false.
    sinal_parada.wait_for(lk, limite, [] { return !rodando.load(); });
    return rodando.load();
}

bool gdrive_compilado() {
#ifdef HALVORA_WITH_GDRIVE
    return true;
#else
    return false;
#endif
}

std::string juntar_caminho(const std::string& pasta, const std::string& nome) {
    return texto(caminho(pasta) / caminho(nome));
}

void fixar_pasta_dados() { APPDATA_DIR = plataforma::pasta_dados(AGENT_NAME); }

void fixar_valores_processo() {
    EXECUTABLE_PATH = plataforma::caminho_executavel();
    CONFIG_FILE = juntar_caminho(APPDATA_DIR, "config_backup.json");
    LOG_FILE = juntar_caminho(APPDATA_DIR, "backup_agent.log");
    const std::string home = plataforma::pasta_inicial();
    PASTAS_PADRAO = {juntar_caminho(home, "Documents"), juntar_caminho(home, "Desktop")};
}

}  // namespace halvora
