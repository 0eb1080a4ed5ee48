/*
 * Takes the single-instance lock on Windows. It opens or creates the lock file, refuses anything
 * but a plain disk file, and then takes a non-waiting exclusive lock on one byte at the 4 GiB
 * offset. The handle stays in alca_ until destruction, when CloseHandle releases the lock. anotar
 * rewrites the note at the start of the file, which the lock does not cover.
 */
#include "platform/single_instance.h"

#include "platform/wide.h"

#include <windows.h>

namespace halvora::plataforma {

namespace {

// The locked byte lies far past the note, so a second start can still read the note (Windows
// byte-range locks are mandatory).
constexpr DWORD DESLOCAMENTO_ALTO_TRAVA = 1;  // 4 GiB

}  // namespace

TravaInstancia::TravaInstancia(const std::string& arquivo) {
    // The sharing flags let a second start open the file and read the note. Opening a reparse
    // point itself, instead of its target, lets the check below reject it.
    HANDLE h = CreateFileW(largo(arquivo).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        erro_ = texto_erro(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        erro_ = "não é um arquivo comum";
        CloseHandle(h);
        return;
    }
    OVERLAPPED posicao{};
    // An OffsetHigh of 1 puts the locked byte at 2^32.
    posicao.OffsetHigh = DESLOCAMENTO_ALTO_TRAVA;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &posicao)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        // Both codes mean another process already holds the byte.
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) estado_ = Estado::ocupada;
        else erro_ = texto_erro(e);
        return;
    }
    alca_ = reinterpret_cast<long long>(h);
    estado_ = Estado::adquirida;
}

TravaInstancia::~TravaInstancia() {
    if (alca_ != -1) CloseHandle(reinterpret_cast<HANDLE>(alca_));
}

void TravaInstancia::anotar(const std::string& nota) {
    if (alca_ == -1) return;
    HANDLE h = reinterpret_cast<HANDLE>(alca_);
    OVERLAPPED inicio{};
    DWORD escritos = 0;
    // The zeroed OVERLAPPED sets the write offset to 0, so the note always starts the file.
    if (!WriteFile(h, nota.data(), static_cast<DWORD>(nota.size()), &escritos, &inicio)) return;
    LARGE_INTEGER fim{};
    fim.QuadPart = static_cast<LONGLONG>(nota.size());
    // Cutting the file to the note's length removes the tail of any longer earlier note.
    if (SetFilePointerEx(h, fim, nullptr, FILE_BEGIN)) SetEndOfFile(h);
}

}  // namespace halvora::plataforma
