/*
 * Gives the same destination files on Windows, with each HANDLE kept in an intptr_t and NENHUMA
 * standing for no handle. ArquivoNovo deletes whatever entry is at the name, clearing read-only
 * first, then creates the file with CREATE_NEW, no sharing and FILE_FLAG_OPEN_REPARSE_POINT.
 * ArquivoLido opens the entry itself rather than any reparse target and refuses reparse points,
 * folders and non-disk types. Reads pass their offset in an OVERLAPPED, so they do not depend on
 * the handle's file pointer. The rename relies on MoveFileExW refusing an existing target.
 */
#include "platform/destination_file.h"

#include <windows.h>

#include <algorithm>

namespace halvora::plataforma {

namespace {

// GetLastError codes are Win32 codes, so they go in system_category rather than generic_category.
std::error_code erro_atual() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE alca(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// INVALID_HANDLE_VALUE is the handle value -1, so after the casts in this file it compares equal
// to NENHUMA.
constexpr std::intptr_t NENHUMA = -1;  // INVALID_HANDLE_VALUE

}  // namespace

ArquivoNovo::ArquivoNovo(const std::filesystem::path& caminho) : h_(NENHUMA) {
    // FILE_FLAG_OPEN_REPARSE_POINT: even a reparse point made between the removal and the
    // creation is never opened through; CREATE_NEW refuses it anyway.
    for (int tentativa = 0; tentativa < 3 && h_ == NENHUMA; ++tentativa) {
        // INVALID_FILE_ATTRIBUTES means nothing could be found at the name, so creation is tried
        // straight away.
        const DWORD a = GetFileAttributesW(caminho.c_str());
        if (a != INVALID_FILE_ATTRIBUTES) {
            // DeleteFileW refuses a read-only file, so that attribute is cleared first.
            if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(caminho.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool pasta = a & FILE_ATTRIBUTE_DIRECTORY;
            // A folder, including a folder-type reparse point, needs RemoveDirectoryW; if the
            // removal fails, for example on a non-empty folder, the loop ends and the constructor
            // throws.
            if (!(pasta ? RemoveDirectoryW(caminho.c_str()) : DeleteFileW(caminho.c_str()))) break;
        }
        // Share mode 0 keeps every other handle off the file while this one is open.
        const HANDLE h = CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // ERROR_FILE_EXISTS means an entry came back between the delete and the create, so the
        // loop removes it again, three tries in all.
        if (h != INVALID_HANDLE_VALUE) h_ = reinterpret_cast<std::intptr_t>(h);
        else if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // The code comes from the last failing call, the delete or the create.
    if (h_ == NENHUMA) throw std::system_error(erro_atual());
}

ArquivoNovo::~ArquivoNovo() { fechar(); }

std::error_code ArquivoNovo::gravar(const void* dados, std::size_t n) {
    const char* p = static_cast<const char*>(dados);
    while (n > 0) {
        // WriteFile takes a DWORD count, so writes go in pieces of at most 1 GiB (1 << 30): 3 GiB
        // takes three calls.
        const DWORD parte = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD feito = 0;
        if (!WriteFile(alca(h_), p, parte, &feito, nullptr)) return erro_atual();
        p += feito;
        n -= feito;
    }
    return {};
}

std::error_code ArquivoNovo::posicionar(std::uint64_t posicao) {
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(posicao);
    return SetFilePointerEx(alca(h_), d, nullptr, FILE_BEGIN) ? std::error_code{} : erro_atual();
}

std::error_code ArquivoNovo::cortar(std::uint64_t tamanho) {
    // SetEndOfFile cuts at the current file pointer, so the pointer is moved to tamanho first, and
    // it stays there afterwards.
    if (const std::error_code ec = posicionar(tamanho)) return ec;
    return SetEndOfFile(alca(h_)) ? std::error_code{} : erro_atual();
}

std::error_code ArquivoNovo::fechar() {
    // h_ is reset before CloseHandle, so the destructor's later call after an explicit fechar does
    // nothing.
    if (h_ == NENHUMA) return {};
    const HANDLE h = alca(h_);
    h_ = NENHUMA;
    return CloseHandle(h) ? std::error_code{} : erro_atual();
}

ArquivoLido::ArquivoLido(const std::filesystem::path& caminho, std::error_code& ec) : h_(NENHUMA) {
    ec.clear();
    // FILE_SHARE_WRITE lets another handle keep writing while this one reads;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself, so the attribute check below sees
    // it.
    const HANDLE h = CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = erro_atual();
        return;
    }
    // Kept even when refused below; the destructor closes it.
    h_ = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info{};
    // GetFileType must report FILE_TYPE_DISK, so pipes and character devices are refused along
    // with folders and reparse points.
    if (!GetFileInformationByHandle(h, &info)) {
        ec = erro_atual();
    } else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY) ||
               GetFileType(h) != FILE_TYPE_DISK) {
        ec = std::make_error_code(std::errc::invalid_argument);
    }
}

ArquivoLido::~ArquivoLido() {
    if (h_ != NENHUMA) CloseHandle(alca(h_));
}

std::size_t ArquivoLido::ler(std::uint64_t posicao, void* destino, std::size_t n, std::error_code& ec) {
    ec.clear();
    char* p = static_cast<char*>(destino);
    std::size_t lidos = 0;
    while (lidos < n) {
        // The 64-bit offset is split across two DWORDs: 0x100000010 gives OffsetHigh 1 and Offset
        // 0x10.
        OVERLAPPED o{};
        const std::uint64_t onde = posicao + lidos;
        o.Offset = static_cast<DWORD>(onde);
        o.OffsetHigh = static_cast<DWORD>(onde >> 32);
        DWORD r = 0;
        const DWORD parte = static_cast<DWORD>(std::min<std::size_t>(n - lidos, 1u << 30));
        if (!ReadFile(alca(h_), p + lidos, parte, &r, &o)) {
            // ERROR_HANDLE_EOF only marks the end, so the bytes read so far are returned with no
            // error.
            if (GetLastError() != ERROR_HANDLE_EOF) ec = erro_atual();
            break;
        }
        if (r == 0) break;
        lidos += r;
    }
    return lidos;
}

bool renomear_sem_substituir(const std::filesystem::path& de, const std::filesystem::path& para) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target, in one step.
    if (MoveFileExW(de.c_str(), para.c_str(), 0)) return true;
    const DWORD erro = GetLastError();
    // Either code is taken to mean the target exists; any other failure throws.
    if (erro == ERROR_ALREADY_EXISTS || erro == ERROR_FILE_EXISTS) return false;
    throw std::system_error(static_cast<int>(erro), std::system_category());
}

}  // namespace halvora::plataforma
