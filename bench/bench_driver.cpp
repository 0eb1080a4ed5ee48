// One collection or one compaction, as a backup run does them, for timing from a script.
//   halvora-bench coletar <home> <destination root> [limit MB]   prints the counts and the run folder
//   halvora-bench compactar <home> <run folder>                  prints the archive path
#include "backup/collection.h"
#include "backup/compaction.h"
#include "backup/file_types.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    using namespace halvora;
    if (argc != 4 && argc != 5) {
        std::cerr << "uso: halvora-bench coletar|compactar <home> <destino ou pasta> [limite MB]\n";
        return 2;
    }
    const std::string acao = argv[1];
    setenv("HOME", argv[2], 1);
    unsetenv("APPDATA");
    fixar_pasta_dados();
    std::filesystem::create_directories(APPDATA_DIR);
    fixar_valores_processo();
    construir_catalogo();

    Config cfg = config_padrao();
    cfg["selecao_todos"] = 1;
    cfg["compactar_ativo"] = 1;
    if (acao == "coletar") {
        const long long limite_mb = argc == 5 ? std::atoll(argv[4]) : MAX_FILE_SIZE_MB;
        const ContagemCopia c = copiar_arquivos(argv[3], obter_extensoes(cfg), limite_mb * 1024 * 1024);
        std::cout << "copiados=" << c.copiados << " ignorados=" << c.ignorados << " erros=" << c.erros
                  << " pasta=" << c.destino_final << "\n";
        return c.erros == 0 ? 0 : 1;
    }
    if (acao == "compactar") {
        const std::string zip = compactar_pasta(argv[3], cfg);
        std::cout << "zip=" << zip << "\n";
        return zip.empty() ? 1 : 0;
    }
    std::cerr << "ação desconhecida: " << acao << "\n";
    return 2;
}
