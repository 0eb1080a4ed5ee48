/*
 * Gives each test a throwaway user profile: a uniquely named folder under the temp directory, with
 * an accented user folder inside, that USERPROFILE, APPDATA and COMPUTERNAME point to and that the
 * destructor removes as a whole. preparar_agente then rebuilds the agent's process-wide paths,
 * catalogue and flags from that environment, so it must run after the profile exists and again
 * whenever these variables change. The other helpers read and write files by UTF-8 path, turn log
 * lines into bare messages, and find the folder of the running test executable.
 */
#include "support/ambiente_win.h"

#include "backup/file_types.h"
#include "platform/wide.h"
#include "runtime/app_state.h"
#include "runtime/utf8_path.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace halvora::teste {

namespace fs = std::filesystem;

void definir_variavel(const std::string& nome, const std::string& valor) {
    SetEnvironmentVariableW(plataforma::largo(nome).c_str(), plataforma::largo(valor).c_str());
}

void remover_variavel(const std::string& nome) { SetEnvironmentVariableW(plataforma::largo(nome).c_str(), nullptr); }

PerfilTemporario::PerfilTemporario() {
    // The counter and the process id make each base folder unique, within one test process and
    // across several, e.g. halvora-4120-0 and then halvora-4120-1.
    static std::atomic<int> contador{0};
    const fs::path base = fs::temp_directory_path() / ("halvora-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                       std::to_string(contador++));
    raiz_ = texto(base / caminho("Usuário Conceição"));
    fs::create_directories(caminho(appdata()));
    definir_variavel("USERPROFILE", raiz_);
    definir_variavel("APPDATA", appdata());
    definir_variavel("COMPUTERNAME", "ESTACAO01");
}

PerfilTemporario::~PerfilTemporario() {
    // The parent of raiz_ is the unique base folder, so the whole base goes, not just the user
    // folder.
    const fs::path base = caminho(raiz_).parent_path();
    std::error_code ec;
    // Copies keep the read-only attribute, which would stop the removal.
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    fs::remove_all(base, ec);
}

std::string PerfilTemporario::appdata() const { return juntar_caminho(raiz_, "AppData\\Roaming"); }

void PerfilTemporario::preparar_agente() const {
    fixar_pasta_dados();
    fs::create_directories(caminho(APPDATA_DIR));
    fixar_valores_processo();
    construir_catalogo();
    rodando = true;
    conexao_rede_ativa = false;
}

std::vector<std::string> PerfilTemporario::mensagens_log() const { return mensagens_de(LOG_FILE); }

std::vector<std::string> mensagens_de(const std::string& arquivo_log) {
    std::vector<std::string> out;
    std::istringstream in(ler_arquivo(arquivo_log));
    std::string linha;
    while (std::getline(in, linha)) {
        // getline splits on LF only, so the CR of each CR LF is removed here; "[12:34:56] ok" then
        // becomes "ok".
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        // "[HH:MM:SS] " is 11 characters.
        out.push_back(linha.size() >= 11 && linha[0] == '[' && linha[9] == ']' ? linha.substr(11) : linha);
    }
    return out;
}

std::string ler_arquivo(const std::string& caminho_utf8) {
    std::ifstream f(caminho(caminho_utf8), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void escrever_arquivo(const std::string& caminho_utf8, const std::string& conteudo) {
    const fs::path p = caminho(caminho_utf8);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << conteudo;
    // The stream's state is checked after the write, so a failed open or write throws.
    if (!f) throw std::runtime_error("não foi possível escrever " + caminho_utf8);
}

std::string pasta_do_teste() {
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    return texto(fs::path(std::wstring(buf, n)).parent_path());
}

}  // namespace halvora::teste
