// One collection, one compaction or one Drive upload, as a backup run does them, for timing
// from a script. The home holds Documents and Desktop; the settings are the defaults (Word,
// Excel and PDF, 100 MB) with compaction and uploading on.
//   halvora-bench coletar <home> <destination root> [limit MB]   prints the counts and the run folder
//   halvora-bench compactar <home> <run folder>                  prints the archive path
//   halvora-bench enviar <home> <run folder or .zip> <server folder>
//       uploads to the Drive server that halvora-bench-drive started, as named in its folder
#include "backup/collection.h"
#include "backup/compaction.h"
#include "backup/file_types.h"
#include "destinations/gdrive.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

std::string ler(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace halvora;
    const std::string acao = argc > 1 ? argv[1] : "";
    const bool enviar = acao == "enviar";
    if (enviar ? argc != 5 : (argc != 4 && argc != 5)) {
        std::cerr << "uso: halvora-bench coletar|compactar <home> <destino ou pasta> [limite MB]\n"
                     "     halvora-bench enviar <home> <pasta ou .zip> <pasta do servidor>\n";
        return 2;
    }
    setenv("HOME", argv[2], 1);
    unsetenv("APPDATA");
    fixar_pasta_dados();
    std::filesystem::create_directories(APPDATA_DIR);
    fixar_valores_processo();
    construir_catalogo();

    Config cfg = config_padrao();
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
    if (enviar) {
        const std::filesystem::path servidor = argv[4];
        setenv("HALVORA_GDRIVE_API_ROOT", ler(servidor / "raiz").c_str(), 1);
        GDRIVE_DISPONIVEL = true;
        cfg["gdrive_ativo"] = 1;
        cfg["gdrive_folder_id"] = ler(servidor / "pasta");
        cfg["gdrive_credentials"] = (servidor / "chave.json").string();
        enviar_pasta_para_gdrive(argv[3], cfg);
        // A file that fails is logged as an error, and the closing line comes only after a start.
        const std::string log = ler(LOG_FILE);
        return log.find("Erro") == std::string::npos && log.find("Envio para Google Drive concluído.") != std::string::npos
                   ? 0
                   : 1;
    }
    std::cerr << "ação desconhecida: " << acao << "\n";
    return 2;
}
