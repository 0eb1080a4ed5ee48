// Saves two different settings records in turn, forever, so that a test can kill it at a
// random moment of a save. Prints "pronto" once the first save is done.
#include "runtime/app_state.h"
#include "runtime/config_store.h"

#include <cstdio>
#include <string>

int main() {
    using namespace halvora;
    fixar_pasta_dados();
    fixar_valores_processo();
    Config a = config_padrao();
    Config b = config_padrao();
    a["versao"] = "A";
    b["versao"] = "B";
    a["senha_rede"] = "senha A";
    b["senha_rede"] = "senha B";
    // Large enough that a kill often lands in the middle of writing the file.
    a["carga"] = std::string(256 * 1024, 'a');
    b["carga"] = std::string(256 * 1024, 'b');
    salvar_config(a);
    std::puts("pronto");
    std::fflush(stdout);
    for (unsigned long i = 0;; ++i) salvar_config(i % 2 ? a : b);
}
