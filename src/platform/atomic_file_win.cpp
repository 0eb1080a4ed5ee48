/*
 * Writes the content to a per-process temporary beside the target in one write and flushes it.
 * Then moves it over the target with write-through, so the replacement reaches disk before
 * returning. On any failure the temporary is deleted, and the error code captured before cleanup
 * goes into the exception text. A successful save ends by deleting temporaries of the same target
 * whose process is gone.
 */
#include "platform/atomic_file.h"

#include "platform/environment.h"
#include "platform/wide.h"

#include <windows.h>

#include <stdexcept>

namespace halvora::plataforma {

namespace {

[[noreturn]] void falhar(const std::string& onde, DWORD codigo) {
    throw std::runtime_error(onde + ": " + texto_erro(codigo));
}

// Splits at the last slash of either kind; "C:\cfg\a.json" gives "C:\cfg", and a bare "a.json"
// gives ".".
std::string pasta_de(const std::string& caminho) {
    const auto pos = caminho.find_last_of("\\/");
    return pos == std::string::npos ? std::string(".") : caminho.substr(0, pos);
}

std::string nome_de(const std::string& caminho) {
    const auto pos = caminho.find_last_of("\\/");
    return pos == std::string::npos ? caminho : caminho.substr(pos + 1);
}

// Temporary files are named ".<name>.<pid>.tmp"; one whose process is gone was left by a
// killed save and is removed here.
void remover_temporarios_orfaos(const std::string& caminho) {
    const std::string pasta = pasta_de(caminho);
    const std::string prefixo = "." + nome_de(caminho) + ".";
    WIN32_FIND_DATAW dados;
    // The wildcard already limits matches to names with the prefix and the .tmp ending, so only
    // the length and the pid are checked below.
    HANDLE h = FindFirstFileW(largo(pasta + "\\" + prefixo + "*.tmp").c_str(), &dados);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string nome = estreito(dados.cFileName);
        if (nome.size() <= prefixo.size() + 4) continue;
        const std::string pid = nome.substr(prefixo.size(), nome.size() - prefixo.size() - 4);
        char* fim = nullptr;
        const long n = std::strtol(pid.c_str(), &fim, 10);
        if (fim && *fim == '\0' && !processo_vivo(n)) DeleteFileW(largo(pasta + "\\" + nome).c_str());
    } while (FindNextFileW(h, &dados));
    FindClose(h);
}

}  // namespace

void gravar_arquivo_atomico(const std::string& caminho, const std::string& conteudo) {
    const std::string temp =
        pasta_de(caminho) + "\\." + nome_de(caminho) + "." + std::to_string(id_processo()) + ".tmp";
    // Share mode 0: no other handle can open the temporary while it is being written.
    HANDLE h = CreateFileW(largo(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) falhar(temp, GetLastError());
    DWORD escrito = 0;
    const BOOL ok = WriteFile(h, conteudo.data(), static_cast<DWORD>(conteudo.size()), &escrito, nullptr) &&
                    escrito == conteudo.size() && FlushFileBuffers(h);
    // Taken before CloseHandle, so the reported code comes from the write or flush, not from the
    // close.
    const DWORD erro = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(largo(temp).c_str());
        falhar(temp, erro);
    }
    if (!MoveFileExW(largo(temp).c_str(), largo(caminho).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        DeleteFileW(largo(temp).c_str());
        falhar(caminho, e);
    }
    remover_temporarios_orfaos(caminho);
}

}  // namespace halvora::plataforma
