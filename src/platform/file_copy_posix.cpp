#include "platform/file_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>
#include <utility>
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
    Descritor(Descritor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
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

[[noreturn]] void falhar(int erro, const std::filesystem::path& onde) {
    throw std::system_error(erro, std::generic_category(), onde.string());
}

// A new file at `nome`, never one reached through a link: whatever is at the name goes first,
// and O_EXCL refuses anything put there again meanwhile.
int criar_destino(int pasta, const char* nome) {
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        if (::unlinkat(pasta, nome, 0) != 0 && errno != ENOENT) return -1;
        const int fd = ::openat(pasta, nome, FLAGS, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

struct PastaDestino::Estado {
    Descritor fd;
    std::filesystem::path caminho;
};

PastaDestino::PastaDestino(std::unique_ptr<Estado> e) : estado_(std::move(e)) {}
PastaDestino::~PastaDestino() = default;
PastaDestino::PastaDestino(PastaDestino&&) noexcept = default;
PastaDestino& PastaDestino::operator=(PastaDestino&&) noexcept = default;

const std::filesystem::path& PastaDestino::caminho() const { return estado_->caminho; }

PastaDestino PastaDestino::raiz(const std::filesystem::path& caminho) {
    const std::string texto = caminho.empty() ? "." : caminho.string();
    auto e = std::make_unique<Estado>(Estado{Descritor(::open(texto.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), caminho});
    if (e->fd.get() < 0) falhar(errno, caminho);
    return PastaDestino(std::move(e));
}

PastaDestino PastaDestino::subpasta(const std::filesystem::path& relativa) const {
    auto atual = std::make_unique<Estado>(Estado{Descritor(::dup(estado_->fd.get())), estado_->caminho});
    if (atual->fd.get() < 0) falhar(errno, atual->caminho);
    for (const std::filesystem::path& parte : relativa) {
        const std::filesystem::path onde = atual->caminho / parte;
        if (::mkdirat(atual->fd.get(), parte.c_str(), 0700) != 0 && errno != EEXIST) falhar(errno, onde);
        Descritor fd(::openat(atual->fd.get(), parte.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) {
            // Linux answers ENOTDIR for a link under O_DIRECTORY; say it is a link.
            const int erro = errno;
            struct stat st {};
            const bool link = ::fstatat(atual->fd.get(), parte.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            falhar(link ? ELOOP : erro, onde);
        }
        // An older folder of ours (made before copies were private) is closed up too.
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::fchmod(fd.get(), st.st_mode & 0700);
        atual = std::make_unique<Estado>(Estado{Descritor(::dup(fd.get())), onde});
        if (atual->fd.get() < 0) falhar(errno, onde);
    }
    return PastaDestino(std::move(atual));
}

bool PastaDestino::copiar(const std::filesystem::path& origem, const std::filesystem::path& nome) const {
    // O_NONBLOCK: a FIFO named like a document must not hang the backup; it is refused below.
    Descritor in(::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

    const int pasta = estado_->fd.get();
    Descritor out(criar_destino(pasta, nome.c_str()));
    if (out.get() < 0) return false;
    const timespec tempos[2] = {st.st_atim, st.st_mtim};
    // The times last: every write before them moves the modification time. Group and
    // others get nothing: a file kept private at its source stays private in the backup.
    bool ok = copiar_conteudo(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 0700) == 0 &&
              ::futimens(out.get(), tempos) == 0;
    ok = out.fechar() && ok;
    // A truncated copy would later pass for a good one in the archive.
    if (!ok) ::unlinkat(pasta, nome.c_str(), 0);
    return ok;
}

bool arquivo_comum_sem_link(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool pasta_sem_link(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace halvora::plataforma
