/*
 * Carries out listing and removal through folder descriptors: each folder is opened with openat
 * and O_NOFOLLOW relative to its parent's descriptor and read in full. Each entry is then examined
 * with fstatat and AT_SYMLINK_NOFOLLOW, so a link is typed and removed as itself. Removal goes
 * depth first: a folder is emptied through its own descriptor, then removed with unlinkat and
 * AT_REMOVEDIR. An entry that has already vanished (ENOENT) counts as removed.
 */
#include "platform/no_follow_tree.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvora::plataforma {

namespace {

[[noreturn]] void falhar(const std::string& onde, int erro) {
    throw std::runtime_error(onde + ": " + std::strerror(erro));
}

struct Nomeada {
    std::string nome;
    mode_t modo = 0;  // 0 when the entry vanished meanwhile
};

// A folder opened without following a link in its last component; closed with the object.
class Pasta {
public:
    Pasta(int base, const std::string& nome, const std::string& onde) {
        const int fd = openat(base, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // O_NOFOLLOW on a link fails with ELOOP; that is reported as ENOTDIR, so the text says the
        // path is not a folder.
        if (fd < 0) falhar(onde, errno == ELOOP ? ENOTDIR : errno);
        d_ = fdopendir(fd);
        if (!d_) {
            const int erro = errno;
            // fdopendir failed, so no DIR owns the descriptor, and the destructor never runs for a
            // constructor that throws.
            close(fd);
            falhar(onde, erro);
        }
    }
    ~Pasta() { closedir(d_); }
    Pasta(const Pasta&) = delete;
    Pasta& operator=(const Pasta&) = delete;

    int fd() const { return dirfd(d_); }

    // The whole listing, read before anything is removed from it.
    std::vector<Nomeada> ler(const std::string& onde) {
        std::vector<Nomeada> nomes;
        // readdir returns null both at the end and on error, so errno is cleared before each call
        // to tell the two apart.
        errno = 0;
        while (const dirent* e = readdir(d_)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                struct stat st;
                // A failed fstatat stores mode 0, which is neither a folder nor a regular file, so
                // listar_sem_seguir types it as outro.
                nomes.push_back({e->d_name, fstatat(fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0});
            }
            errno = 0;
        }
        if (errno != 0) falhar(onde, errno);
        return nomes;
    }

private:
    DIR* d_ = nullptr;
};

void remover_em(int base, const std::string& nome, const std::string& onde) {
    struct stat st;
    if (fstatat(base, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry removed by someone else meanwhile is not a failure.
        if (errno == ENOENT) return;
        falhar(onde, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        Pasta pasta(base, nome, onde);
        // A folder without the owner's rights can be neither listed nor emptied.
        if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmod(pasta.fd(), (st.st_mode & 07777) | S_IRWXU);
        // Children are reached through this folder's descriptor, so renaming a folder above it
        // cannot redirect the removal; onde grows per level, e.g. "/b/x" then "/b/x/sub".
        for (const Nomeada& filho : pasta.ler(onde)) remover_em(pasta.fd(), filho.nome, onde + "/" + filho.nome);
    }
    // A link or file is unlinked with flag 0, which removes the link itself; a folder is removed
    // only after its children.
    if (unlinkat(base, nome.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        falhar(onde, errno);
}

}  // namespace

std::vector<Entrada> listar_sem_seguir(const std::string& pasta) {
    std::vector<Entrada> entradas;
    for (const Nomeada& n : Pasta(AT_FDCWD, pasta, pasta).ler(pasta)) {
        const TipoEntrada tipo = S_ISDIR(n.modo)   ? TipoEntrada::pasta
                                 : S_ISREG(n.modo) ? TipoEntrada::arquivo
                                                   : TipoEntrada::outro;
        entradas.push_back({n.nome, tipo});
    }
    return entradas;
}

void remover_sem_seguir(const std::string& pasta, const std::string& nome) {
    // Opening the base fails if the base is itself a link; the base stays open while the whole
    // removal works relative to it.
    Pasta base(AT_FDCWD, pasta, pasta);
    remover_em(base.fd(), nome, pasta + "/" + nome);
}

}  // namespace halvora::plataforma
