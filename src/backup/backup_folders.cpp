#include "backup/backup_folders.h"

#include "platform/environment.h"
#include "runtime/app_state.h"

namespace halvora {

std::string nome_computador() {
    const auto nome = plataforma::variavel("COMPUTERNAME");
    return nome && !nome->empty() ? *nome : "PC";
}

std::string pasta_do_computador(const std::string& destino_base) {
    return juntar_caminho(destino_base, "BACKUP_" + nome_computador());
}

std::vector<std::string> pastas_de_backup_ativas(const Config& cfg) {
    std::vector<std::string> pastas;
    // A value that is not text is the run's own failure to report, not this list's.
    const std::string rede = texto_ou_vazio(cfg, "pasta_rede");
    if (!rede.empty()) pastas.push_back(pasta_do_computador(rede));
    const std::string local = texto_ou_vazio(cfg, "local_pasta");
    const auto ativo = cfg.find("local_ativo");
    if (!local.empty() && ativo != cfg.end() && igual_a_um(*ativo)) pastas.push_back(pasta_do_computador(local));
    return pastas;
}

}  // namespace halvora
