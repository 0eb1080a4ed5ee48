#include "platform/file_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace halvora::plataforma {

namespace {

class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a full network share) is seen.
    bool fechar() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Errors that only mean "this way of copying is not available here".
bool caminho_indisponivel(int erro) {
    return erro == ENOSYS || erro == EXDEV || erro == EINVAL || erro == EOPNOTSUPP || erro == ENOTSUP;
}

bool copiar_por_leitura(int in, int out) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t lido = ::read(in, buf.data(), buf.size());
        if (lido == 0) return true;
        if (lido < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t feito = 0; feito < lido;) {
            const ssize_t n = ::write(out, buf.data() + feito, static_cast<size_t>(lido - feito));
            if (n < 0 && errno != EINTR) return false;
            if (n > 0) feito += n;
        }
    }
}

// Both descriptors' own offsets carry the progress, so each way picks up where the one
// before it stopped.
bool copiar_conteudo(int in, int out) {
#ifdef __linux__
    constexpr size_t BLOCO = size_t{1} << 30;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, BLOCO, 0);
        if (n == 0) return true;
        if (n > 0 || errno == EINTR) continue;
        if (!caminho_indisponivel(errno)) return false;
        break;
    }
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, BLOCO);
        if (n == 0) return true;
        if (n > 0 || errno == EINTR) continue;
        if (!caminho_indisponivel(errno)) return false;
        break;
    }
#endif
    return copiar_por_leitura(in, out);
}

int abrir_destino(const char* destino) {
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(destino, FLAGS, 0600);
    // A read-only copy from an earlier pass (the same path in both source folders).
    if (fd < 0 && (errno == EACCES || errno == EPERM) && ::unlink(destino) == 0) fd = ::open(destino, FLAGS, 0600);
    return fd;
}

}  // namespace

bool copiar_arquivo(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    // O_NONBLOCK: a FIFO named like a document must not hang the backup; it is refused below.
    Descritor in(::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

    Descritor out(abrir_destino(destino.c_str()));
    if (out.get() < 0) return false;
    const timespec tempos[2] = {st.st_atim, st.st_mtim};
    // The times last: every write before them moves the modification time.
    bool ok = copiar_conteudo(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 0777) == 0 &&
              ::futimens(out.get(), tempos) == 0;
    ok = out.fechar() && ok;
    // A truncated copy would later pass for a good one in the archive.
    if (!ok) ::unlink(destino.c_str());
    return ok;
}

}  // namespace halvora::plataforma
