/*
 * Runs one backup at a time. executar_backup takes backup_lock without waiting and marks the agent
 * state as in progress. It then loads the settings and hands them to secao_guardada, which copies
 * to the share and then to the local folder, compacts and prunes each if set to, and uploads one
 * result to the Drive. Failures are gathered in a ResultadoExecucao, and any exception is logged
 * and recorded as fatal. Afterwards the share is disconnected, the agent state gets the end time
 * and outcome code, and the lock is released before the status and any warning are posted.
 */
#include "backup/backup_run.h"

#include "backup/backup_folders.h"
#include "backup/collection.h"
#include "backup/compaction.h"
#include "backup/file_types.h"
#include "backup/retention.h"
#include "backup/run_notes.h"
#include "backup/run_outcome.h"
#include "backup/size_limit.h"
#include "destinations/gdrive.h"
#include "destinations/network_share.h"
#include "platform/environment.h"
#include "runtime/agent_state.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/event_log.h"
#include "runtime/interface_hooks.h"
#include "runtime/retention_settings.h"

#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace halvora {

namespace {

const char* const STATUS_OCUPADO = "Status: Backup já em execução";
const char* const STATUS_EXECUTANDO = "Status: \U0001F3C3\u200D\u2640\uFE0F Executando Backup...";

// A path setting that is set must be text; anything else ends the run's guarded section.
std::string caminho_configurado(const Config& cfg, const char* chave) {
    // A missing key throws from at(), and the caller records that as fatal. A value for which
    // flag_ligada is false gives an empty text, meaning not set. A set value that is not a string
    // throws with its dump in the message.
    const Config& v = cfg.at(chave);
    if (!flag_ligada(v)) return {};
    if (!v.is_string()) throw std::runtime_error(std::string("'") + chave + "' não é um texto: " + v.dump());
    return v.get<std::string>();
}

std::string contagem(const ContagemCopia& c) {
    return "Copiados: " + std::to_string(c.copiados) + " | Ignorados: " + std::to_string(c.ignorados) +
           " | Erros: " + std::to_string(c.erros);
}

// Sums the counts of both destinations for the closing totals line.
struct Totais {
    long long copiados = 0, ignorados = 0, erros = 0;
    void somar(const ContagemCopia& c) {
        copiados += c.copiados;
        ignorados += c.ignorados;
        erros += c.erros;
    }
};

// Steps after the settings are read: both destinations, the upload and the totals line.
void secao_guardada(const Config& cfg, const std::vector<std::string>& extensoes, long long max_bytes,
                    ResultadoExecucao& resultado) {
    Totais totais;
    std::string destino_rede_pasta, destino_compactado, destino_local_pasta, destino_local_compactado;
    // A complete archive whose run folder could not be fully removed: the folder is then
    // partly gone, so the archive is what goes to the Drive.
    std::string rede_zip_completo, local_zip_completo;
    // value() with a default of 0, so a missing key means compaction is off.
    const bool compactar = flag_ligada(cfg.value("compactar_ativo", Config(0)));
    const long long manter = manter_backups(cfg);
    const std::vector<std::string> pastas_backup = pastas_de_backup_ativas(cfg);

    avisar_pastas_de_origem_ausentes();
    const std::string pasta_rede = caminho_configurado(cfg, "pasta_rede");
    if (!pasta_rede.empty()) resultado.destino_ativo();
    // Short-circuit: conectar_rede is tried only when a share path is set. An unset path logs the
    // skip without recording a failure, because destino_ativo was not called for it.
    if (pasta_rede.empty() || !conectar_rede()) {
        if (!pasta_rede.empty()) resultado.falhou("Pasta de Rede (conexão)");
        log("Backup de Rede desabilitado ou falha na conexão. Ignorando.");
    } else {
        log("Iniciando cópia para a Pasta de Rede...");
        // Each active destination's BACKUP_<computer> folder is left out of the walk, so one
        // backup is never copied into another.
        const ContagemCopia c = copiar_arquivos(pasta_rede, extensoes, max_bytes, pastas_backup);
        destino_rede_pasta = c.destino_final;
        log("Rede finalizada | " + contagem(c));
        avisar_acima_do_limite(c, max_bytes);
        totais.somar(c);
        // The complete archive's path is kept even when compactar_pasta returns empty because the
        // run folder could not be fully removed.
        if (compactar) destino_compactado = compactar_pasta(destino_rede_pasta, cfg, &rede_zip_completo);
        // Old backups are pruned only when avaliar_destino accepts this destination. Pruning works
        // from the archive when compacting and from the run folder otherwise.
        if (resultado.avaliar_destino("Pasta de Rede", c, compactar, destino_compactado))
            manter_ultimos_backups(compactar ? destino_compactado : c.destino_final, manter);
    }

    // Read before the local_ativo check, so a set local path that is not text ends the guarded
    // section even with the local destination off.
    const std::string local_pasta = caminho_configurado(cfg, "local_pasta");
    if (igual_a_um(cfg.at("local_ativo")) && !local_pasta.empty()) {
        resultado.destino_ativo();
        log("Iniciando cópia para a Pasta Local: " + local_pasta + "...");
        const ContagemCopia c = copiar_arquivos(local_pasta, extensoes, max_bytes, pastas_backup);
        destino_local_pasta = c.destino_final;
        log("Local finalizado | " + contagem(c));
        avisar_acima_do_limite(c, max_bytes);
        totais.somar(c);
        if (compactar) destino_local_compactado = compactar_pasta(destino_local_pasta, cfg, &local_zip_completo);
        if (resultado.avaliar_destino("Pasta Local", c, compactar, destino_local_compactado))
            manter_ultimos_backups(compactar ? destino_local_compactado : c.destino_final, manter);
    } else {
        log("Backup Local desabilitado. Ignorando.");
    }

    // Archives come before folders, and the share comes before local. For example, if the share
    // archive failed outright and the local one succeeded, the local archive is uploaded. With
    // compaction off and both destinations run, the share's run folder is uploaded.
    std::string destino_upload = !destino_compactado.empty()         ? destino_compactado
                                 : !destino_local_compactado.empty() ? destino_local_compactado
                                 : !rede_zip_completo.empty()        ? rede_zip_completo
                                 : !destino_rede_pasta.empty()       ? destino_rede_pasta
                                 : !local_zip_completo.empty()       ? local_zip_completo
                                                                     : destino_local_pasta;
    if (flag_ligada(cfg.value("gdrive_ativo", Config(0)))) {
        if (!destino_upload.empty()) {
            if (!enviar_pasta_para_gdrive(destino_upload, cfg)) resultado.falhou("Google Drive (envio)");
        } else {
            log("Google Drive ativo, mas nenhum backup primário (Rede/Local/ZIP) foi realizado para enviar.");
            // With the Drive on but nothing to send, the run is marked failed rather than silently
            // skipped.
            resultado.falhou("Google Drive (nada para enviar)");
        }
    }

    log("Backup(s) finalizado(s) | Copiados (Total): " + std::to_string(totais.copiados) +
        " | Ignorados (Total): " + std::to_string(totais.ignorados) +
        " | Erros (Total): " + std::to_string(totais.erros));
}

}  // namespace

void executar_backup() {
    // try_to_lock makes a second request return at once instead of queuing behind the running
    // backup.
    std::unique_lock guarda(backup_lock, std::try_to_lock);
    if (!guarda.owns_lock()) {
        log("Backup já está rodando, ignorando chamada.");
        postar_status(STATUS_OCUPADO);
        return;
    }
    backup_em_andamento = true;
    const std::tm inicio = plataforma::hora_local(std::time(nullptr));
    // Marked at once, so a run that the agent never finishes (killed, power cut) shows at the next start.
    atualizar_estado_agente([&](EstadoAgente& e) {
        // The end time is left empty until the run finishes.
        e.ultima_execucao = UltimaExecucao{carimbo_estado(inicio), "", EM_ANDAMENTO};
    });
    ResultadoExecucao resultado;

    // The inner catch marks failures after the settings were read; the outer one covers loading
    // the config, the extensions and tamanho_max_mb. A non-std exception from the guarded section
    // passes the inner catch and is logged as a preparation failure.
    try {
        log("Iniciando backup...");
        postar_status(STATUS_EXECUTANDO);
        const Config cfg = carregar_config();
        const std::vector<std::string> extensoes = obter_extensoes(cfg);
        const long long max_bytes = limite_em_bytes(cfg.at("tamanho_max_mb"));
        try {
            secao_guardada(cfg, extensoes, max_bytes, resultado);
        } catch (const std::exception& e) {
            log(std::string("Erro fatal durante o backup: ") + e.what());
            resultado.fatal(e.what());
        }
    } catch (const std::exception& e) {
        log(std::string("Erro ao preparar o backup: ") + e.what());
        resultado.fatal(e.what());
    } catch (...) {
        log("Erro ao preparar o backup: falha desconhecida");
        resultado.fatal("falha desconhecida");
    }

    // Always attempted, and any exception is swallowed, so the state update and the unlock below
    // still happen.
    try {
        desconectar_rede();
    } catch (...) {
    }
    const std::string fim = carimbo_estado(plataforma::hora_local(std::time(nullptr)));
    atualizar_estado_agente([&](EstadoAgente& e) {
        // The start stamp is written again together with the end and the outcome code, replacing
        // the in-progress record.
        e.ultima_execucao = UltimaExecucao{carimbo_estado(inicio), fim, resultado.codigo()};
    });
    backup_em_andamento = false;
    // The lock is released before the final status is posted.
    guarda.unlock();
    postar_status(resultado.texto_status());
    const std::string aviso = resultado.texto_aviso(inicio);
    if (!aviso.empty()) postar_aviso(aviso);
}

// The thread is detached and never joined; overlapping starts are turned away by the lock inside
// executar_backup.
void executar_backup_em_segundo_plano() { std::thread(executar_backup).detach(); }

}  // namespace halvora
