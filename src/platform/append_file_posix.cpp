#include "platform/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora::plataforma {

bool anexar_arquivo_comum(const std::string& caminho, const std::string& dados) {
    // O_NONBLOCK: opening a FIFO for writing with no reader fails at once instead of waiting.
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    for (size_t feito = 0; ok && feito < dados.size();) {
        const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) feito += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

}  // namespace halvora::plataforma
