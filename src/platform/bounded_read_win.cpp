/*
 * Opens with full sharing so that other writers and deleters are not blocked, and reports a
 * missing file or folder as ausente. Rejects anything that is not a disk file or that is a folder,
 * and checks the stored size against the limit. Then reads in 64 KiB chunks, checking the running
 * total as it goes.
 */
#include "platform/bounded_read.h"

#include "platform/wide.h"

#include <windows.h>

namespace halvora::plataforma {

LeituraLimitada ler_arquivo_limitado(const std::string& caminho, std::size_t limite) {
    HANDLE h = CreateFileW(largo(caminho).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
        return leitura_falhou(texto_erro(e));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return leitura_falhou("não é um arquivo comum");
    }
    // The size comes in two 32-bit halves; high 1 and low 0 give 4294967296 bytes.
    const unsigned long long tamanho = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (tamanho > limite) {
        CloseHandle(h);
        return leitura_grande_demais(limite);
    }
    LeituraLimitada r;
    r.estado = LeituraLimitada::Estado::lido;
    char buf[65536];
    for (;;) {
        DWORD lidos = 0;
        if (!ReadFile(h, buf, sizeof buf, &lidos, nullptr)) {
            const DWORD e = GetLastError();
            CloseHandle(h);
            return leitura_falhou(texto_erro(e));
        }
        if (lidos == 0) break;
        // Checked again on each chunk, in case the file grew after the size check.
        if (r.conteudo.size() + lidos > limite) {
            CloseHandle(h);
            return leitura_grande_demais(limite);
        }
        r.conteudo.append(buf, lidos);
    }
    CloseHandle(h);
    return r;
}

}  // namespace halvora::plataforma
