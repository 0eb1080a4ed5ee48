#include "platform/file_copy.h"

#include <windows.h>

namespace halvora::plataforma {

bool copiar_arquivo(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    // CopyFileW refuses to replace a read-only or hidden file; a folder is left for it to refuse.
    const DWORD atual = GetFileAttributesW(destino.c_str());
    if (atual != INVALID_FILE_ATTRIBUTES && !(atual & FILE_ATTRIBUTE_DIRECTORY) &&
        (atual & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
        SetFileAttributesW(destino.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    const DWORD da_origem = GetFileAttributesW(origem.c_str());
    // CopyFileW keeps the attributes and the last-write time, and streams in the kernel.
    if (da_origem == INVALID_FILE_ATTRIBUTES || !CopyFileW(origem.c_str(), destino.c_str(), FALSE)) return false;
    // Over an existing file the copy may keep that file's attributes (Wine does), so the
    // source's are set again; only these can be set on a file.
    constexpr DWORD AJUSTAVEIS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD copiados = GetFileAttributesW(destino.c_str());
    if (copiados == INVALID_FILE_ATTRIBUTES) return false;
    if ((copiados & AJUSTAVEIS) == (da_origem & AJUSTAVEIS)) return true;
    const DWORD novos = (da_origem & AJUSTAVEIS) ? (da_origem & AJUSTAVEIS) : FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(destino.c_str(), novos) != 0;
}

}  // namespace halvora::plataforma
