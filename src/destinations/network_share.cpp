#include "destinations/network_share.h"

#include "destinations/share_command_limit.h"
#include "platform/net_command.h"
#include "platform/process_runner.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/event_log.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace halvora {

namespace {

using plataforma::DestinoSaida;

std::atomic<long long> limite_ms{LIMITE_PADRAO_COMANDO_REDE.count()};

// One sequence of share commands at a time: a connect, a disconnect, or a whole test.
std::mutex& trava_comandos() {
    static std::mutex m;
    return m;
}

// The arguments never reach a log or an error text: one of them may be the password.
int net(std::vector<std::string> argumentos, DestinoSaida saida) {
    return plataforma::executar_processo(
               {plataforma::programa_net(), std::move(argumentos), saida, limite_comando_rede()})
        .status;
}

void derrubar(const std::string& pasta, DestinoSaida saida) { net({"use", pasta, "/delete", "/y"}, saida); }

bool conectar_travado() {
    const Config cfg = carregar_config();
    const std::string pasta = texto_ou_vazio(cfg, "pasta_rede");
    if (pasta.empty()) {
        log("Nenhuma pasta de rede configurada.");
        return false;
    }
    try {
        derrubar(pasta, DestinoSaida::nulo);

        std::vector<std::string> com_credenciais{"use", pasta, "/user:" + texto_ou_vazio(cfg, "usuario_rede")};
        const std::string senha = texto_ou_vazio(cfg, "senha_rede");
        if (!senha.empty()) com_credenciais.push_back(senha);
        com_credenciais.push_back("/persistent:no");
        if (net(std::move(com_credenciais), DestinoSaida::capturado) == 0) {
            conexao_rede_ativa = true;
            log("Conexão autenticada OK.");
            return true;
        }
        if (net({"use", pasta, "/persistent:no"}, DestinoSaida::capturado) == 0) {
            conexao_rede_ativa = true;
            log("Conexão sem credenciais OK.");
            return true;
        }
        log("Falha ao conectar à rede.");
    } catch (const std::exception& e) {
        log(std::string("Erro na conexão de rede: ") + e.what());
    }
    return false;
}

void desconectar_travado() {
    const Config cfg = carregar_config();
    if (!conexao_rede_ativa) return;
    try {
        // The path saved now, which is not the connected one if it was changed meanwhile.
        derrubar(texto_ou_vazio(cfg, "pasta_rede"), DestinoSaida::herdado);
        log("Rede desconectada.");
    } catch (...) {
    }
    conexao_rede_ativa = false;
}

bool teste_impedido_por_backup() {
    if (!backup_em_andamento) return false;
    log("Teste de rede ignorado: um backup está em andamento.");
    return true;
}

}  // namespace

std::chrono::milliseconds limite_comando_rede() { return std::chrono::milliseconds(limite_ms.load()); }

void definir_limite_comando_rede(std::chrono::milliseconds limite) { limite_ms = limite.count(); }

bool conectar_rede() {
    std::lock_guard trava(trava_comandos());
    return conectar_travado();
}

void desconectar_rede() {
    std::lock_guard trava(trava_comandos());
    desconectar_travado();
}

// A run sets backup_em_andamento before its first share command and clears it after its
// last, and its commands wait for this lock: so under the lock, a false flag means no run
// is using the share, and a run that starts meanwhile waits for the test instead of being
// refused. The first look spares the interface a wait behind a run's commands.
bool testar_conexao_rede() {
    if (teste_impedido_por_backup()) return false;
    std::lock_guard trava(trava_comandos());
    if (teste_impedido_por_backup()) return false;
    const bool conectado = conectar_travado();
    if (conectado) desconectar_travado();
    return conectado;
}

}  // namespace halvora
