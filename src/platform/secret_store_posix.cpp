/*
 * Protects secrets on POSIX systems with AES-256-GCM under a 32-byte per-user key kept in a file
 * under XDG_DATA_HOME or ~/.local/share. proteger creates the key when it is missing. desproteger
 * only reads it, so an absent key makes values unreadable instead of producing a fresh key that
 * could never match. Each protected value is the nonce, then the ciphertext, then the tag, and a
 * fixed label is bound into the tag as associated data. When a key read tightens the file's
 * permissions, it leaves a note under a mutex, and permissoes_da_chave_corrigidas hands that note
 * out once.
 */
#include "platform/secret_store.h"

#include "platform/environment.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

namespace halvora::plataforma {

namespace {

constexpr size_t TAM_CHAVE = 32;
constexpr size_t TAM_NONCE = 12;
constexpr size_t TAM_TAG = 16;
// The terminating NUL is excluded by the sizeof AAD - 1 lengths below, and changing this text
// makes every stored value fail authentication.
constexpr unsigned char AAD[] = "halvora-senha-v1";

using Chave = std::array<unsigned char, TAM_CHAVE>;
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// When XDG_DATA_HOME is unset or empty, the key goes under the home folder's .local/share.
std::filesystem::path arquivo_chave() {
    auto base = variavel("XDG_DATA_HOME");
    const std::filesystem::path raiz = base && !base->empty()
                                           ? std::filesystem::path(*base)
                                           : std::filesystem::path(pasta_inicial()) / ".local" / "share";
    return raiz / "halvora-backup-agent" / "senhas.key";
}

// Guards aviso_permissoes, which ler_chave writes and permissoes_da_chave_corrigidas takes.
std::mutex trava_aviso;
std::optional<std::string> aviso_permissoes;

// O_NONBLOCK: a FIFO at the key's place must not hold the agent; only a regular file counts.
// A key that group or other can read is made owner-only before it is used.
bool ler_chave(const std::filesystem::path& p, Chave& chave) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // fstat works on the already open descriptor, so the file checked is the file read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The mask 077 keeps only group and other bits; for example, mode 0644 leaves 044, so the file
    // is changed to 0600.
    if (ok && (st.st_mode & 077) != 0) {
        ok = ::fchmod(fd, 0600) == 0;
        std::lock_guard lk(trava_aviso);
        if (ok) aviso_permissoes = p.string();
    }
    // A file holding fewer than 32 bytes counts as no key.
    ok = ok && ::read(fd, chave.data(), chave.size()) == static_cast<ssize_t>(chave.size());
    ::close(fd);
    return ok;
}

// Made once per user; two processes that race here end up with the same key, because the
// key file only ever appears by an atomic link of a complete temporary file.
Chave obter_chave(bool criar) {
    const auto p = arquivo_chave();
    Chave chave{};
    if (ler_chave(p, chave)) return chave;
    // desproteger passes false, so it never creates a key.
    if (!criar) throw std::runtime_error("chave de senhas ausente");

    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) throw std::runtime_error(p.parent_path().string() + ": " + ec.message());
    ::chmod(p.parent_path().c_str(), 0700);

    if (RAND_bytes(chave.data(), static_cast<int>(chave.size())) != 1)
        throw std::runtime_error("gerador aleatório indisponível");
    // The process id keeps racing processes from writing into the same temporary file.
    const std::string temp = p.string() + "." + std::to_string(id_processo()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
    const bool ok = ::write(fd, chave.data(), chave.size()) == static_cast<ssize_t>(chave.size()) &&
                    ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another process linked its key first, which is accepted and read back below.
    if (!ok || (::link(temp.c_str(), p.c_str()) != 0 && errno != EEXIST)) {
        const int e = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error(p.string() + ": " + std::strerror(e));
    }
    ::unlink(temp.c_str());
    // Reading back rather than returning the generated bytes makes a process that lost the race
    // use the winner's key.
    if (!ler_chave(p, chave)) throw std::runtime_error(p.string() + ": chave ilegível");
    return chave;
}

}  // namespace

std::optional<std::string> permissoes_da_chave_corrigidas() {
    std::lock_guard lk(trava_aviso);
    // exchange clears the note, so each correction is reported once.
    return std::exchange(aviso_permissoes, std::nullopt);
}

void impedir_copia_da_memoria() {
#ifdef __linux__
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// Every call draws a fresh 12-byte nonce, so protecting the same text twice gives different
// output.
std::string proteger(const std::string& claro) {
    const Chave chave = obter_chave(true);
    std::array<unsigned char, TAM_NONCE> nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        throw std::runtime_error("gerador aleatório indisponível");

    Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // For example, a 5-byte password becomes 12 + 5 + 16 = 33 bytes.
    std::string saida(TAM_NONCE + claro.size() + TAM_TAG, '\0');
    auto* out = reinterpret_cast<unsigned char*>(saida.data());
    std::memcpy(out, nonce.data(), TAM_NONCE);
    int n = 0, fim = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, AAD, sizeof AAD - 1) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out + TAM_NONCE, &n, reinterpret_cast<const unsigned char*>(claro.data()),
                          static_cast<int>(claro.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + TAM_NONCE + n, &fim) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAM_TAG, out + TAM_NONCE + claro.size()) != 1)
        throw std::runtime_error("falha ao cifrar a senha");
    return saida;
}

std::optional<std::string> desproteger(const std::string& protegido) {
    // Anything shorter than 28 bytes cannot hold both a nonce and a tag.
    if (protegido.size() < TAM_NONCE + TAM_TAG) return std::nullopt;
    Chave chave{};
    try {
        chave = obter_chave(false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(protegido.data());
    const size_t tam = protegido.size() - TAM_NONCE - TAM_TAG;
    std::string claro(tam, '\0');
    std::array<unsigned char, TAM_TAG> tag{};
    // The tag is the last 16 bytes, taken before decryption starts.
    std::memcpy(tag.data(), in + TAM_NONCE + tam, TAM_TAG);

    Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, fim = 0;
    // The nonce is read straight from the first 12 input bytes.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(), in) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, AAD, sizeof AAD - 1) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()), &n, in + TAM_NONCE,
                          static_cast<int>(tam)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAM_TAG, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()) + n, &fim) != 1)
        return std::nullopt;
    return claro;
}

}  // namespace halvora::plataforma
