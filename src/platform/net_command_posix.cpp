#include "platform/net_command.h"

#include "platform/environment.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora::plataforma {

namespace {

bool executavel(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(caminho.c_str(), X_OK) == 0;
}

}  // namespace

// Looked up here rather than left to posix_spawnp, so that a missing program is reported
// the same way by every C library (some report it only as exit status 127).
std::string programa_net() {
    // The lookup rules of execvp: an unset PATH means the system's default, an empty entry
    // the current folder.
    const std::string path = variavel("PATH").value_or("/bin:/usr/bin");
    size_t inicio = 0;
    for (;;) {
        const size_t fim = path.find(':', inicio);
        const std::string pasta = path.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        const std::string candidato = (pasta.empty() ? std::string(".") : pasta) + "/net";
        if (executavel(candidato)) return candidato;
        if (fim == std::string::npos) break;
        inicio = fim + 1;
    }
    throw std::runtime_error("o programa \"net\" não foi encontrado no PATH");
}

}  // namespace halvora::plataforma
