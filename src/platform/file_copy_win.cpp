#include "platform/file_copy.h"

#include <windows.h>

#include <system_error>

namespace halvora::plataforma {

namespace {

// The caller names the folder; the code says why.
[[noreturn]] void falhar(DWORD erro) { throw std::system_error(static_cast<int>(erro), std::system_category()); }

bool reparse(DWORD atributos) { return atributos & FILE_ATTRIBUTE_REPARSE_POINT; }

// Clears what stops the removal of an entry at the name (read-only, hidden, system) and
// removes it; a reparse point goes itself, never what it points at.
bool remover_entrada(const std::wstring& destino) {
    const DWORD atual = GetFileAttributesW(destino.c_str());
    if (atual == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (atual & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        SetFileAttributesW(destino.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((atual & FILE_ATTRIBUTE_DIRECTORY) && reparse(atual)) return RemoveDirectoryW(destino.c_str());
    return DeleteFileW(destino.c_str());
}

}  // namespace

// Windows keeps no folder handle here: each folder is checked by name as it is taken.
struct PastaDestino::Estado {
    std::filesystem::path caminho;
};

PastaDestino::PastaDestino(std::unique_ptr<Estado> e) : estado_(std::move(e)) {}
PastaDestino::~PastaDestino() = default;
PastaDestino::PastaDestino(PastaDestino&&) noexcept = default;
PastaDestino& PastaDestino::operator=(PastaDestino&&) noexcept = default;

const std::filesystem::path& PastaDestino::caminho() const { return estado_->caminho; }

PastaDestino PastaDestino::raiz(const std::filesystem::path& caminho) {
    const std::filesystem::path p = caminho.empty() ? std::filesystem::path(".") : caminho;
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) falhar(GetLastError());
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) falhar(ERROR_DIRECTORY);
    return PastaDestino(std::make_unique<Estado>(Estado{caminho}));
}

PastaDestino PastaDestino::subpasta(const std::filesystem::path& relativa) const {
    std::filesystem::path atual = estado_->caminho;
    for (const std::filesystem::path& parte : relativa) {
        atual /= parte;
        if (!CreateDirectoryW(atual.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            falhar(GetLastError());
        const DWORD a = GetFileAttributesW(atual.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) falhar(GetLastError());
        if (!(a & FILE_ATTRIBUTE_DIRECTORY)) falhar(ERROR_DIRECTORY);
        if (reparse(a))
            throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    return PastaDestino(std::make_unique<Estado>(Estado{atual}));
}

bool PastaDestino::copiar(const std::filesystem::path& origem, const std::filesystem::path& nome) const {
    const std::wstring destino = (estado_->caminho / nome).wstring();
    const DWORD da_origem = GetFileAttributesW(origem.c_str());
    if (da_origem == INVALID_FILE_ATTRIBUTES || (da_origem & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The entry at the name goes first and the copy then refuses an existing one, so a
    // reparse point put there meanwhile is never written through. CopyFileW keeps the
    // attributes and the last-write time, and streams in the kernel.
    if (!remover_entrada(destino) || !CopyFileW(origem.c_str(), destino.c_str(), TRUE)) return false;
    // Only these can be set on a file; the copy may not carry them all (Wine), so they are set.
    constexpr DWORD AJUSTAVEIS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD copiados = GetFileAttributesW(destino.c_str());
    if (copiados == INVALID_FILE_ATTRIBUTES) return false;
    if ((copiados & AJUSTAVEIS) == (da_origem & AJUSTAVEIS)) return true;
    const DWORD novos = (da_origem & AJUSTAVEIS) ? (da_origem & AJUSTAVEIS) : FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(destino.c_str(), novos) != 0;
}

bool arquivo_comum_sem_link(const std::filesystem::path& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) && !reparse(a);
}

bool pasta_sem_link(const std::filesystem::path& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !reparse(a);
}

}  // namespace halvora::plataforma
