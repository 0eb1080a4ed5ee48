/*
 * Creates, writes, reads and renames destination files on POSIX without ever opening through a
 * symbolic link at the final name. ArquivoNovo unlinks whatever is at the name and creates a fresh
 * 0600 file with O_EXCL and O_NOFOLLOW; its methods work on that one descriptor until fechar or
 * the destructor closes it. ArquivoLido opens with O_NOFOLLOW and O_NONBLOCK and then refuses
 * anything fstat does not call a regular file. Reads use pread at explicit offsets, so they never
 * move a shared file position. renomear_sem_substituir uses renameat2 with RENAME_NOREPLACE where
 * the headers define it, else lstat followed by rename.
 */
#include "platform/destination_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora::plataforma {

namespace {

// Must be called straight after the failing call, before anything else can overwrite errno.
std::error_code erro_atual() { return {errno, std::generic_category()}; }

int fd_de(std::intptr_t h) { return static_cast<int>(h); }

}  // namespace

ArquivoNovo::ArquivoNovo(const std::filesystem::path& caminho) : h_(-1) {
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // At most three tries: EEXIST from open means something reappeared at the name between unlink
    // and open, so it is removed again; any other failure ends the loop at once.
    for (int tentativa = 0; tentativa < 3 && h_ < 0; ++tentativa) {
        if (::unlink(caminho.c_str()) != 0 && errno != ENOENT) break;
        h_ = ::open(caminho.c_str(), FLAGS, 0600);
        if (h_ < 0 && errno != EEXIST) break;
    }
    // errno here belongs to whichever unlink or open failed last; after three EEXIST results it is
    // EEXIST.
    if (h_ < 0) throw std::system_error(erro_atual(), caminho.string());
}

ArquivoNovo::~ArquivoNovo() { fechar(); }

std::error_code ArquivoNovo::gravar(const void* dados, std::size_t n) {
    const char* p = static_cast<const char*>(dados);
    while (n > 0) {
        // write may accept fewer bytes than asked, so the loop moves on: 10 bytes written as 6
        // then 4 take two calls.
        const ssize_t feito = ::write(fd_de(h_), p, n);
        if (feito < 0) {
            if (errno == EINTR) continue;
            return erro_atual();
        }
        p += feito;
        n -= static_cast<std::size_t>(feito);
    }
    return {};
}

std::error_code ArquivoNovo::posicionar(std::uint64_t posicao) {
    return ::lseek(fd_de(h_), static_cast<off_t>(posicao), SEEK_SET) < 0 ? erro_atual() : std::error_code{};
}

std::error_code ArquivoNovo::cortar(std::uint64_t tamanho) {
    return ::ftruncate(fd_de(h_), static_cast<off_t>(tamanho)) != 0 ? erro_atual() : std::error_code{};
}

std::error_code ArquivoNovo::fechar() {
    // h_ is set to -1 before close, so the destructor's later call does nothing, even when this
    // close failed.
    if (h_ < 0) return {};
    const int fd = fd_de(h_);
    h_ = -1;
    return ::close(fd) != 0 ? erro_atual() : std::error_code{};
}

// O_NOFOLLOW makes open fail on a link at the last name, and O_NONBLOCK makes opening a FIFO
// return at once; the descriptor stays in h_ even when refused below, and the destructor closes
// it.
ArquivoLido::ArquivoLido(const std::filesystem::path& caminho, std::error_code& ec)
    : h_(::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    ec.clear();
    struct stat st {};
    if (h_ < 0) {
        ec = erro_atual();
    } else if (::fstat(fd_de(h_), &st) != 0) {
        ec = erro_atual();
    } else if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
    }
}

ArquivoLido::~ArquivoLido() {
    if (h_ >= 0) ::close(fd_de(h_));
}

std::size_t ArquivoLido::ler(std::uint64_t posicao, void* destino, std::size_t n, std::error_code& ec) {
    ec.clear();
    char* p = static_cast<char*>(destino);
    std::size_t lidos = 0;
    while (lidos < n) {
        // Each pass reads at posicao + lidos, so after a short read of 4 of 10 bytes from 100 the
        // next pread starts at 104; a result of 0 means end of file and returns fewer bytes with
        // no error.
        const ssize_t r = ::pread(fd_de(h_), p + lidos, n - lidos, static_cast<off_t>(posicao + lidos));
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            ec = erro_atual();
            break;
        }
        lidos += static_cast<std::size_t>(r);
    }
    return lidos;
}

bool renomear_sem_substituir(const std::filesystem::path& de, const std::filesystem::path& para) {
#ifdef RENAME_NOREPLACE
    // With RENAME_NOREPLACE the kernel checks and renames in one step, failing with EEXIST if the
    // target exists.
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // File systems without it (some network shares) get the look-then-rename below.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) throw std::system_error(erro_atual(), para.string());
#endif
    struct stat st {};
    // lstat looks at the name itself, so even a dangling link at para counts as present and
    // returns false.
    if (::lstat(para.c_str(), &st) == 0) return false;
    if (::rename(de.c_str(), para.c_str()) != 0) throw std::system_error(erro_atual(), para.string());
    return true;
}

}  // namespace halvora::plataforma
