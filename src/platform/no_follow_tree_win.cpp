/*
 * Windows works by path: attributes come from GetFileAttributesW, listings from FindFirstFileExW,
 * and an entry that carries FILE_ATTRIBUTE_REPARSE_POINT is never descended into. Both public
 * calls first require the given folder to be a real folder, not a reparse point. Names travel as
 * UTF-8 and are widened for the API, and messages keep the UTF-8 path. Missing entries count as
 * already removed.
 */
#include "platform/no_follow_tree.h"

#include "platform/wide.h"

#include <stdexcept>

#include <windows.h>

namespace halvora::plataforma {

namespace {

[[noreturn]] void falhar(const std::string& onde, DWORD erro) {
    throw std::runtime_error(onde + ": " + texto_erro(erro));
}

// Either code means the entry or a folder on its path is gone, which removal treats as done.
bool ausente(DWORD erro) { return erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND; }

// The folder's entries with their attributes (a junction or link carries
// FILE_ATTRIBUTE_REPARSE_POINT), read before anything is removed.
std::vector<WIN32_FIND_DATAW> ler_pasta(const std::wstring& pasta, const std::string& onde) {
    std::vector<WIN32_FIND_DATAW> entradas;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW((pasta + L"\\*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD erro = GetLastError();
        // No match at all yields an empty list instead of a failure.
        if (erro == ERROR_FILE_NOT_FOUND) return entradas;
        falhar(onde, erro);
    }
    do {
        const std::wstring nome = d.cFileName;
        if (nome != L"." && nome != L"..") entradas.push_back(d);
    } while (FindNextFileW(h, &d));
    // The error is taken before FindClose can overwrite it; any end other than ERROR_NO_MORE_FILES
    // is a failed listing.
    const DWORD erro = GetLastError();
    FindClose(h);
    if (erro != ERROR_NO_MORE_FILES) falhar(onde, erro);
    return entradas;
}

// Removes `caminho`; a reparse point is removed itself (RemoveDirectoryW on a junction or a
// folder link removes the link, not its target), a real folder after all it holds.
void remover(const std::wstring& caminho, const std::string& onde) {
    const DWORD atributos = GetFileAttributesW(caminho.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) {
        const DWORD erro = GetLastError();
        if (ausente(erro)) return;
        falhar(onde, erro);
    }
    // Windows refuses to delete a read-only entry; backup copies keep that attribute.
    if (atributos & FILE_ATTRIBUTE_READONLY) {
        // The folder and reparse bits are dropped because they cannot be set this way; e.g. 0x21
        // (read-only, archive) becomes 0x20, and 0x01 becomes 0, which is then sent as
        // FILE_ATTRIBUTE_NORMAL.
        const DWORD sem = atributos & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
        SetFileAttributesW(caminho.c_str(), sem ? sem : FILE_ATTRIBUTE_NORMAL);
    }
    if (atributos & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(atributos & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // The full listing is read before the first child is removed; child messages join
            // names with a backslash.
            for (const WIN32_FIND_DATAW& filho : ler_pasta(caminho, onde))
                remover(caminho + L"\\" + filho.cFileName, onde + "\\" + estreito(filho.cFileName));
        }
        // A folder that vanished after it was emptied is not a failure.
        if (!RemoveDirectoryW(caminho.c_str()) && !ausente(GetLastError())) falhar(onde, GetLastError());
    } else if (!DeleteFileW(caminho.c_str()) && !ausente(GetLastError())) {
        falhar(onde, GetLastError());
    }
}

// Throws with the system's text when the path cannot be read, and with its own text when it is a
// file or a junction or link.
void exigir_pasta_real(const std::wstring& pasta, const std::string& onde) {
    const DWORD atributos = GetFileAttributesW(pasta.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) falhar(onde, GetLastError());
    if (!(atributos & FILE_ATTRIBUTE_DIRECTORY) || (atributos & FILE_ATTRIBUTE_REPARSE_POINT))
        throw std::runtime_error(onde + ": não é uma pasta comum");
}

}  // namespace

std::vector<Entrada> listar_sem_seguir(const std::string& pasta) {
    const std::wstring w = largo(pasta);
    exigir_pasta_real(w, pasta);
    std::vector<Entrada> entradas;
    for (const WIN32_FIND_DATAW& d : ler_pasta(w, pasta)) {
        const DWORD a = d.dwFileAttributes;
        // The reparse bit is tested first because a junction also carries FILE_ATTRIBUTE_DIRECTORY
        // and must come out as outro.
        const TipoEntrada tipo = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? TipoEntrada::outro
                                 : (a & FILE_ATTRIBUTE_DIRECTORY)   ? TipoEntrada::pasta
                                                                    : TipoEntrada::arquivo;
        entradas.push_back({estreito(d.cFileName), tipo});
    }
    return entradas;
}

void remover_sem_seguir(const std::string& pasta, const std::string& nome) {
    const std::wstring w = largo(pasta);
    exigir_pasta_real(w, pasta);
    remover(w + L"\\" + largo(nome), pasta + "\\" + nome);
}

}  // namespace halvora::plataforma
