#include "runtime/lifecycle.h"

#include "backup/file_types.h"
#include "backup/last_run_line.h"
#include "platform/environment.h"
#include "platform/secret_store.h"
#include "platform/single_instance.h"
#include "platform/private_files.h"
#include "platform/process_runner.h"
#include "runtime/app_state.h"
#include "runtime/autostart.h"
#include "runtime/event_log.h"
#include "runtime/one_agent.h"
#include "runtime/utf8_path.h"
#include "scheduler/schedule_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace halvora {

bool modo_silencioso(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--silent") != args.end();
}

// Wakes only when the agent stops, so an idle agent costs no CPU.
void laco_ocioso() {
    while (dormir_enquanto_rodando(std::chrono::hours(1))) {
    }
}

void encerrar_processo() {
    parar_rodando();
    // A share command still running would outlive the agent, password in its arguments.
    plataforma::encerrar_processos_filhos();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

int iniciar_agente(const std::vector<std::string>& args, const Interface& ui) {
    plataforma::impedir_copia_da_memoria();
    GDRIVE_DISPONIVEL = gdrive_compilado();

    // The data folder, the log and the backups are the user's alone.
    plataforma::restringir_novos_arquivos();
    fixar_pasta_dados();
    std::error_code ec;
    std::filesystem::create_directories(caminho(APPDATA_DIR), ec);
    if (ec || !std::filesystem::is_directory(caminho(APPDATA_DIR))) {
        // The log lives in that folder, so standard error is the only place to say it.
        std::cerr << AGENT_NAME << ": não foi possível criar a pasta de dados " << APPDATA_DIR << ": "
                  << (ec ? ec.message() : std::string("não é uma pasta")) << std::endl;
        return 1;
    }
    plataforma::tornar_privado(APPDATA_DIR);

    fixar_valores_processo();
    plataforma::tornar_privado(LOG_FILE);
    construir_catalogo();

    // One agent per user: a second start runs no scheduler and writes no log line.
    const bool silencioso = modo_silencioso(args);
    const bool tela = plataforma::tem_tela();
    plataforma::TravaInstancia trava(arquivo_trava_agente());
    if (trava.estado() == plataforma::TravaInstancia::Estado::ocupada) return avisar_agente_em_execucao(silencioso, ui);
    if (trava.estado() == plataforma::TravaInstancia::Estado::falhou)
        std::cerr << AGENT_NAME << ": não foi possível travar " << arquivo_trava_agente() << " (" << trava.erro()
                  << "); nada impede um segundo agente." << std::endl;
    trava.anotar(silencioso && !tela ? NOTA_SEM_TELA : NOTA_COM_TELA);

    rodando = true;
    conexao_rede_ativa = false;

    adicionar_inicio_automatico();
    registrar_ultima_execucao();

    std::thread(thread_agendamento).detach();

    if (!silencioso) {
        if (!tela) {
            std::cerr << AGENT_NAME << ": a janela precisa de uma sessão gráfica (nenhuma tela encontrada). "
                      << "Use --silent para rodar sem janela." << std::endl;
            return 1;
        }
        if (ui.janela) return ui.janela();
        laco_ocioso();
        return 0;
    }

    log("Agente rodando em modo silencioso...");
    if (tela && ui.bandeja) return ui.bandeja();
    laco_ocioso();
    return 0;
}

}  // namespace halvora
