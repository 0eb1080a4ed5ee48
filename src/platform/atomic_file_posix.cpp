/*
 * Writes the content to a per-process temporary beside the target, fsyncs and closes it, renames
 * it over the target, then fsyncs the folder so the rename itself reaches disk. Every failure
 * after the temporary exists removes it and throws with the errno saved before that cleanup, so
 * the message names the first error. A completed save then sweeps away temporaries of the same
 * target left by dead processes.
 */
#include "platform/atomic_file.h"

#include "platform/environment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace halvora::plataforma {

namespace {

// Reads errno when it throws, which is why each caller restores the saved errno just before
// calling it.
[[noreturn]] void falhar(const std::string& onde) {
    throw std::runtime_error(onde + ": " + std::strerror(errno));
}

// Temporary files are named ".<name>.<pid>.tmp"; one whose process is gone was left by a
// killed save and is removed here.
void remover_temporarios_orfaos(const std::filesystem::path& alvo) {
    const std::string prefixo = "." + alvo.filename().string() + ".";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(alvo.parent_path(), ec)) {
        const std::string nome = e.path().filename().string();
        if (nome.size() <= prefixo.size() + 4 || nome.compare(0, prefixo.size(), prefixo) != 0 ||
            nome.compare(nome.size() - 4, 4, ".tmp") != 0)
            continue;
        // Example: for target cfg.json, ".cfg.json.4242.tmp" yields "4242"; ".cfg.json.x.tmp"
        // fails the end-of-number check below and is kept.
        const std::string pid = nome.substr(prefixo.size(), nome.size() - prefixo.size() - 4);
        char* fim = nullptr;
        const long n = std::strtol(pid.c_str(), &fim, 10);
        if (fim && *fim == '\0' && !processo_vivo(n)) std::filesystem::remove(e.path(), ec);
    }
}

}  // namespace

void gravar_arquivo_atomico(const std::string& caminho, const std::string& conteudo) {
    const std::filesystem::path alvo(caminho);
    const std::filesystem::path pasta = alvo.has_parent_path() ? alvo.parent_path() : ".";
    // The pid in the name keeps two processes saving the same file from sharing one temporary.
    const std::string temp =
        (pasta / ("." + alvo.filename().string() + "." + std::to_string(id_processo()) + ".tmp")).string();

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) falhar(temp);
    size_t feito = 0;
    while (feito < conteudo.size()) {
        const ssize_t n = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = e;
            falhar(temp);
        }
        feito += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        falhar(temp);
    }
    if (::rename(temp.c_str(), caminho.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        falhar(caminho);
    }
    // Best effort: a folder that cannot be opened or synced does not fail a save whose rename
    // already succeeded.
    if (const int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    remover_temporarios_orfaos(alvo);
}

}  // namespace halvora::plataforma
