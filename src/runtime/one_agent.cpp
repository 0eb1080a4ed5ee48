/*
 * Handles a second start by reading the note the running agent left in its lock file. A headless
 * agent has no window to show, so window mode prints that fact instead of calling
 * janela_existente.
 */
#include "runtime/one_agent.h"

#include "platform/bounded_read.h"
#include "runtime/app_state.h"

#include <iostream>

namespace halvora {

namespace {

constexpr std::size_t LIMITE_NOTA = 256;

}  // namespace

std::string arquivo_trava_agente() { return juntar_caminho(APPDATA_DIR, "agente.lock"); }

std::string nota_do_agente() {
    const auto lido = plataforma::ler_arquivo_limitado(arquivo_trava_agente(), LIMITE_NOTA);
    // Any result but a complete read gives the empty note, which matches neither note constant.
    return lido.estado == plataforma::LeituraLimitada::Estado::lido ? lido.conteudo : std::string();
}

int avisar_agente_em_execucao(bool silencioso, const Interface& ui) {
    if (!silencioso && nota_do_agente() == NOTA_SEM_TELA) {
        std::cout << MSG_JA_RODANDO_SEM_TELA << std::endl;
        return 0;
    }
    if (!silencioso && ui.janela_existente) return ui.janela_existente();
    std::cout << MSG_JA_RODANDO << std::endl;
    return 0;
}

}  // namespace halvora
