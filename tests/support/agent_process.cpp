/*
 * Starts the agent executable as a child with posix_spawn, with standard input from /dev/null and
 * standard output and error written to two temporary files named after this object. The child's
 * environment is the test's own with the caller's overrides applied. esperar polls waitpid without
 * blocking, through aguardar every 20 ms, until the child ends or the time runs out, and keeps the
 * status once seen. The destructor kills and reaps a child whose status was never seen, then
 * deletes both files. saida and erros read whatever those files hold at the moment of the call.
 */
#include "support/agent_process.h"

#include "support/temp_home.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace halvora::teste {

ProcessoAgente::ProcessoAgente(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& ambiente) {
    // The pid and the object's address go into the name, so two live objects in one test process
    // write to different files.
    const auto base = std::filesystem::temp_directory_path() / ("halvora-agente-" + std::to_string(getpid()) + "-" +
                                                                std::to_string(reinterpret_cast<uintptr_t>(this)));
    arquivo_saida_ = base.string() + ".out";
    arquivo_erros_ = base.string() + ".err";

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        // Entries without '=' are dropped, and a later duplicate name overwrites an earlier one.
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : ambiente) {
        // An empty value removes the variable, so this constructor cannot give the child a
        // variable set to the empty string.
        if (v.empty()) env.erase(k);
        else env[k] = v;
    }
    std::vector<std::string> env_txt;
    for (const auto& [k, v] : env) env_txt.push_back(k + "=" + v);
    std::vector<char*> envp;
    // envp points into env_txt's buffers, so env_txt must not change or go away before posix_spawn
    // has run.
    for (auto& s : env_txt) envp.push_back(s.data());
    envp.push_back(nullptr);

    // argv[0] is also the path posix_spawn runs, so HALVORA_EXE must be a path: posix_spawn does
    // not search PATH.
    std::vector<std::string> argv_txt = {HALVORA_EXE};
    argv_txt.insert(argv_txt.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_txt) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 1, arquivo_saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&acoes, 2, arquivo_erros_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, and pid holds a child only
    // when r is 0.
    const int r = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (r != 0) throw std::runtime_error("posix_spawn falhou");
    pid_ = pid;
}

ProcessoAgente::~ProcessoAgente() {
    // status_ is only set by esperar. If the exit was never observed, the child may still run, so
    // it is killed and waitpid blocks until it is reaped.
    if (!status_) {
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
    }
    std::remove(arquivo_saida_.c_str());
    std::remove(arquivo_erros_.c_str());
}

std::optional<int> ProcessoAgente::esperar(std::chrono::milliseconds limite) {
    if (status_) return status_;
    aguardar(
        [&] {
            int st = 0;
            const pid_t r = waitpid(pid_, &st, WNOHANG);
            // A normal exit gives its code, and a death by signal gives 128 plus the signal, e.g.
            // SIGTERM (15) gives 143. Without WUNTRACED, a stopped child is not reported and keeps
            // the poll going.
            if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_.has_value();
        },
        limite);
    return status_;
}

void ProcessoAgente::sinalizar(int sinal) { kill(pid_, sinal); }

std::string ProcessoAgente::saida() const { return ler_arquivo(arquivo_saida_); }
std::string ProcessoAgente::erros() const { return ler_arquivo(arquivo_erros_); }

bool aguardar(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
    // The condition is tested before the deadline, so even a limit of zero checks it once.
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() >= fim) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace halvora::teste
