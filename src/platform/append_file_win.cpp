/*
 * Opens or creates the file for appending, sharing it so that others may still read, write or
 * delete it. Then checks that it is a disk file and not a folder, and writes until every byte is
 * out.
 */
#include "platform/append_file.h"

#include "platform/wide.h"

#include <windows.h>

namespace halvora::plataforma {

bool anexar_arquivo_comum(const std::string& caminho, const std::string& dados) {
    // FILE_APPEND_DATA alone: every write goes to the end, as O_APPEND does.
    HANDLE h = CreateFileW(largo(caminho).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // GetFileType turns away pipes and character devices; the attribute check turns away a folder.
    bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    for (size_t feito = 0; ok && feito < dados.size();) {
        DWORD escritos = 0;
        // A write that reports zero bytes counts as a failure and ends the loop, so it cannot spin
        // forever.
        ok = WriteFile(h, dados.data() + feito, static_cast<DWORD>(dados.size() - feito), &escritos, nullptr) &&
             escritos > 0;
        feito += escritos;
    }
    CloseHandle(h);
    return ok;
}

}  // namespace halvora::plataforma
