/*
 * Gives one test a fresh home folder. The constructor makes a unique folder with mkdtemp and
 * points HOME, the XDG folders and COMPUTERNAME into it before fixing the data folder, the process
 * values and the catalogue and setting the run flags. The destructor restores owner permissions
 * across the tree, then removes it. mensagens_log strips date lines and time stamps from the log
 * file, and ler_arquivo and escrever_arquivo are the plain file helpers the other test supports
 * use.
 */
#include "support/temp_home.h"

#include "backup/file_types.h"
#include "runtime/app_state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace halvora::teste {

TempHome::TempHome() {
    std::string modelo = (std::filesystem::temp_directory_path() / "halvora-home-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's writable buffer.
    if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
    raiz_ = modelo;
    setenv("HOME", raiz_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (raiz_ + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (raiz_ + "/.local/share").c_str(), 1);
    setenv("COMPUTERNAME", "ESTACAO01", 1);
    unsetenv("APPDATA");
    fixar_pasta_dados();
    std::filesystem::create_directories(APPDATA_DIR);
    fixar_valores_processo();
    construir_catalogo();
    rodando = true;
    conexao_rede_ativa = false;
}

TempHome::~TempHome() {
    std::error_code ec;
    // Copies may be read-only; make everything writable again before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(raiz_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Adding owner_all lets read-only files and folders be entered and deleted. The error_code
        // forms keep the destructor from throwing, and a failure only stops the walk.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(raiz_, ec);
}

std::string TempHome::caminho(const std::string& relativo) const { return raiz_ + "/" + relativo; }

std::vector<std::string> TempHome::mensagens_log() const {
    std::vector<std::string> out;
    std::istringstream in(ler_arquivo(LOG_FILE));
    std::string linha;
    while (std::getline(in, linha)) {
        // The date line before a new day's first line ("===== DD/MM/YYYY =====") is no message.
        if (linha.size() == 22 && linha.rfind("===== ", 0) == 0 && linha.ends_with(" =====")) continue;
        // "[HH:MM:SS] " is 11 characters; continuation lines of a multi-line message have none.
        if (linha.size() >= 11 && linha[0] == '[' && linha[9] == ']') out.push_back(linha.substr(11));
        else out.push_back(linha);
    }
    return out;
}

std::string ler_arquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    // A missing or unreadable file yields an empty string, not an exception.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void escrever_arquivo(const std::string& caminho, const std::string& conteudo) {
    // Missing parent folders are created, and an existing file is truncated and overwritten.
    std::filesystem::create_directories(std::filesystem::path(caminho).parent_path());
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << conteudo;
}

}  // namespace halvora::teste
