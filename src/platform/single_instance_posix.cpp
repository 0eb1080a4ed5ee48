#include "platform/single_instance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora::plataforma {

// flock belongs to the open file, so it goes with the process (and with nothing else: the
// descriptor is close-on-exec, so `net` and other children never inherit the lock).
TravaInstancia::TravaInstancia(const std::string& arquivo) {
    const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        erro_ = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        erro_ = "não é um arquivo comum";
        ::close(fd);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) estado_ = Estado::ocupada;
        else erro_ = std::strerror(e);
        return;
    }
    alca_ = fd;
    estado_ = Estado::adquirida;
}

TravaInstancia::~TravaInstancia() {
    if (alca_ >= 0) ::close(static_cast<int>(alca_));
}

void TravaInstancia::anotar(const std::string& nota) {
    if (alca_ < 0) return;
    const int fd = static_cast<int>(alca_);
    if (::ftruncate(fd, 0) != 0) return;
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, nota.data(), nota.size(), 0);
}

}  // namespace halvora::plataforma
