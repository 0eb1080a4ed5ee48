#pragma once
// The process-wide values every fuzz target needs: a throw-away home folder, the data folder
// in it, the catalogue, and the agent's own standard output silenced (libFuzzer reports on
// standard error).
#include "backup/file_types.h"
#include "runtime/app_state.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace halvora::fuzz {

inline void preparar_processo() {
    std::string modelo = (std::filesystem::temp_directory_path() / "halvora-fuzz-XXXXXX").string();
    if (!mkdtemp(modelo.data())) std::abort();
    setenv("HOME", modelo.c_str(), 1);
    setenv("XDG_DATA_HOME", (modelo + "/.local/share").c_str(), 1);
    unsetenv("APPDATA");
    fixar_pasta_dados();
    std::filesystem::create_directories(APPDATA_DIR);
    fixar_valores_processo();
    construir_catalogo();
    // Millions of inputs would grow the log without end.
    LOG_FILE = "/dev/null";
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

}  // namespace halvora::fuzz
