/*
 * Helpers shared by the Wine tests. PrefixoWine takes the prefix from WINEPREFIX, picks a
 * non-Public user profile in it and maps C: paths into the prefix. It also reads registry values
 * through wine reg query and puts a replacement net.exe in the system folder. AgenteWine starts a
 * Windows program through wine without a shell, polls for its exit status, and kills it on
 * destruction if no exit was seen. Every child gets the test's environment with per-call changes
 * laid over it by iniciar, and saida_de collects one command's standard output through a pipe.
 */
#include "wine_agent.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace halvora::teste {

namespace fs = std::filesystem;

namespace {

// Starts `comando` without a shell, in the test's own environment with `mudancas` set over it.
pid_t iniciar(const std::vector<std::string>& comando, const std::map<std::string, std::string>& mudancas,
              const posix_spawn_file_actions_t* acoes) {
    // Entries without '=' are skipped, and mudancas override inherited names. For example,
    // WINEDEBUG=warn+all with mudancas {WINEDEBUG: -all} gives WINEDEBUG=-all. The map also sorts
    // envp by name.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const size_t igual = s.find('=');
        if (igual != std::string::npos) env[s.substr(0, igual)] = s.substr(igual + 1);
    }
    for (const auto& [k, v] : mudancas) env[k] = v;
    std::vector<std::string> linhas, argumentos = comando;
    for (const auto& [k, v] : env) linhas.push_back(k + "=" + v);
    // argv and envp point into argumentos and linhas, which stay alive until posix_spawnp returns.
    std::vector<char*> argv, envp;
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& l : linhas) envp.push_back(l.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], so commands such as wine need no full path.
    if (posix_spawnp(&pid, argv[0], acoes, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("não foi possível iniciar " + comando[0]);
    return pid;
}

// The standard output of a command.
std::string saida_de(const std::vector<std::string>& comando, const std::map<std::string, std::string>& mudancas) {
    int canal[2];
    if (pipe(canal) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // The child writes its standard output into the pipe and closes its copy of the read end.
    posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    pid_t pid = -1;
    try {
        pid = iniciar(comando, mudancas, &acoes);
    } catch (...) {
        posix_spawn_file_actions_destroy(&acoes);
        close(canal[0]);
        close(canal[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&acoes);
    // The parent's write end must be closed first, or read would never see end of file while this
    // process still holds a writer.
    close(canal[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(canal[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(canal[0]);
    // This reaps the child once its output ends, and its exit status is ignored.
    waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

std::string variavel_exigida(const char* nome) {
    const char* v = std::getenv(nome);
    if (!v || !*v) throw std::runtime_error(std::string("falta a variável ") + nome);
    return v;
}

void gravar(const std::string& caminho, const std::string& conteudo) {
    fs::create_directories(fs::path(caminho).parent_path());
    std::ofstream(caminho, std::ios::binary | std::ios::trunc) << conteudo;
}

PrefixoWine::PrefixoWine() : raiz_(variavel_exigida("WINEPREFIX")) {
    // directory_iterator has no set order, so with several non-Public profiles the last one
    // visited wins.
    for (const auto& e : fs::directory_iterator(raiz_ + "/drive_c/users")) {
        const std::string nome = e.path().filename().string();
        if (nome != "Public" && e.is_directory()) usuario_ = nome;
    }
    if (usuario_.empty()) throw std::runtime_error("o prefixo não tem perfil de usuário");
}

std::string PrefixoWine::unix(const std::string& caminho_windows) const {
    // The first two characters are taken to be the drive, such as "C:". For example, "C:\Backup
    // Local" becomes <raiz>/drive_c/Backup Local.
    std::string resto = caminho_windows.substr(2);
    for (char& c : resto)
        if (c == '\\') c = '/';
    return raiz_ + "/drive_c" + resto;
}

void PrefixoWine::pastas_reais_do_usuario() const {
    for (const char* pasta : {"Documents", "Desktop"}) {
        const fs::path p = fs::path(perfil_unix()) / pasta;
        fs::remove_all(p);  // the link only, never what it points at
        // A fresh empty folder, so files the tests write stay inside the prefix.
        fs::create_directories(p);
    }
}

std::map<std::string, std::string> PrefixoWine::usar_net_substituto(const std::string& registro_windows) const {
    fs::copy_file(variavel_exigida("HALVORA_WIN_NET"), raiz_ + "/drive_c/windows/system32/net.exe",
                  fs::copy_options::overwrite_existing);
    // An old log is removed, so the test reads only the calls of this run.
    fs::remove(unix(registro_windows));
    // Wine runs its built-in net.exe, whatever lies in the system folder, unless told.
    return {{"WINEDLLOVERRIDES", "net.exe=n,b;mscoree,mshtml="}, {"HALVORA_NET_REGISTRO", registro_windows}};
}

std::optional<std::string> PrefixoWine::valor_registro(const std::string& chave, const std::string& nome) const {
    const std::string saida = saida_de({"wine", "reg", "query", chave, "/v", nome}, {{"WINEDEBUG", "-all"}});
    // "    <nome>    REG_SZ    <valor>"
    std::istringstream in(saida);
    std::string linha;
    while (std::getline(in, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const size_t tipo = linha.find("REG_SZ");
        if (tipo == std::string::npos || linha.find(nome) == std::string::npos) continue;
        // REG_SZ is 6 characters long, and the value starts at the first non-blank after it. An
        // empty string means nothing followed, and nullopt means no line held both REG_SZ and the
        // name, for example when the value is missing.
        const size_t inicio = linha.find_first_not_of(" \t", tipo + 6);
        return inicio == std::string::npos ? std::string() : linha.substr(inicio);
    }
    return std::nullopt;
}

std::vector<std::string> mensagens_log_de(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::istringstream in{std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())};
    std::vector<std::string> out;
    std::string linha;
    while (std::getline(in, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        // "[HH:MM:SS] " is 11 characters.
        out.push_back(linha.size() >= 11 && linha[0] == '[' && linha[9] == ']' ? linha.substr(11) : linha);
    }
    return out;
}

AgenteWine::AgenteWine(const PrefixoWine& prefixo, const std::string& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& ambiente) {
    // These are set before ambiente is copied in, so a test's ambiente can override them.
    std::map<std::string, std::string> mudancas = {{"WINEPREFIX", prefixo.raiz()}, {"WINEDEBUG", "-all"}};
    for (const auto& [k, v] : ambiente) mudancas[k] = v;
    std::vector<std::string> comando = {"wine", exe};
    comando.insert(comando.end(), args.begin(), args.end());
    pid_ = iniciar(comando, mudancas, nullptr);
}

AgenteWine::~AgenteWine() {
    // Only a process whose exit esperar never saw is killed and reaped. A reaped pid is never
    // signalled again.
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// This polls every 100 ms without blocking, and a limite of 0 checks once. The status is cached,
// so later calls return at once. A death by signal gives 128 plus the signal, so SIGKILL gives
// 137.
std::optional<int> AgenteWine::esperar(std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!status_) {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (std::chrono::steady_clock::now() >= fim) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status_;
}

}  // namespace halvora::teste
