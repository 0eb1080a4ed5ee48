/*
 * Supplies the POSIX values: "\n" line ends, environment variables as given, the home folder from
 * HOME or else the password database, and a hidden dot-folder there for data. The executable path
 * comes from the /proc/self/exe link, and a display counts as present when DISPLAY or
 * WAYLAND_DISPLAY is non-empty. Process liveness is probed with signal 0.
 */
#include "platform/environment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace halvora::plataforma {

const char* const FIM_DE_LINHA = "\n";

std::optional<std::string> variavel(const char* nome) {
    const char* v = std::getenv(nome);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string pasta_inicial() {
    // An empty HOME is treated like an unset one, then the password entry, then "/".
    if (auto home = variavel("HOME"); home && !home->empty()) return *home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string pasta_dados(const std::string& nome) {
    std::string home = pasta_inicial();
    // "/home/u" gives "/home/u/.app" for nome "app", and "/" gives "/.app" with no doubled slash.
    if (home.empty() || home.back() != '/') home += '/';
    return home + "." + nome;
}

std::string caminho_executavel() {
    char buf[PATH_MAX];
    // readlink writes no terminating null, so the length comes from n; a failure or empty result
    // gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

bool tem_tela() {
    const auto x = variavel("DISPLAY");
    const auto w = variavel("WAYLAND_DISPLAY");
    return (x && !x->empty()) || (w && !w->empty());
}

bool processo_vivo(long pid) {
    // Signal 0 only checks whether the process could be signalled; EPERM means it exists but
    // belongs to someone else. pid must be above 0 because kill treats 0 and negative ids as
    // process groups.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

long id_processo() { return static_cast<long>(getpid()); }

std::tm hora_local(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace halvora::plataforma
