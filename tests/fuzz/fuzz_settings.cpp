// Any bytes as the settings file: loading never fails, the record always holds every key, and
// what a save would write reads back as the same record.
#include "backup/file_types.h"
#include "backup/size_limit.h"
#include "fuzz_home.h"
#include "runtime/config_store.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    halvora::fuzz::preparar_processo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace halvora;
    {
        std::ofstream f(CONFIG_FILE, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(dados), static_cast<std::streamsize>(tamanho));
    }
    const Config cfg = carregar_config();
    if (!cfg.is_object()) std::abort();
    const Config padrao = config_padrao();
    for (const auto& [chave, valor] : padrao.items()) {
        if (!cfg.contains(chave)) std::abort();
    }
    // What the consumers read of it.
    obter_extensoes(cfg);
    limite_em_bytes(cfg.at("tamanho_max_mb"));
    for (const auto& [chave, valor] : cfg.items()) {
        flag_ligada(valor);
        igual_a_um(valor);
        texto_ou_vazio(cfg, chave.c_str());
    }
    if (Config::parse(texto_config(cfg)) != cfg) std::abort();
    return 0;
}
