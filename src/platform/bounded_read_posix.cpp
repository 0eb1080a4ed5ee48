#include "platform/bounded_read.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora::plataforma {

LeituraLimitada ler_arquivo_limitado(const std::string& caminho, std::size_t limite) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; regular files ignore it.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return leitura_falhou(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return leitura_falhou(std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return leitura_falhou("não é um arquivo comum");
    }
    if (static_cast<unsigned long long>(st.st_size) > limite) {
        ::close(fd);
        return leitura_grande_demais(limite);
    }
    LeituraLimitada r;
    r.estado = LeituraLimitada::Estado::lido;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return leitura_falhou(std::strerror(e));
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (r.conteudo.size() + static_cast<std::size_t>(n) > limite) {
            ::close(fd);
            return leitura_grande_demais(limite);
        }
        r.conteudo.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return r;
}

}  // namespace halvora::plataforma
