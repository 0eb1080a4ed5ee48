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
    // CopyFileW keeps the attributes and the last-write time, and streams in the kernel.
    return CopyFileW(origem.c_str(), destino.c_str(), FALSE) != 0;
}

}  // namespace halvora::plataforma
