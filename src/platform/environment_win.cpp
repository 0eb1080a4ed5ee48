/*
 * Supplies the Windows values: "\r\n" line ends and environment variables read through the wide
 * API and converted to UTF-8. The home folder comes from USERPROFILE, then HOMEDRIVE plus
 * HOMEPATH, then "C:\". Data goes under APPDATA, else under the home folder. A desktop is always
 * assumed, and liveness is judged from OpenProcess and the exit code.
 */
#include "platform/environment.h"

#include "platform/wide.h"

#include <windows.h>

#include <vector>

namespace halvora::plataforma {

const char* const FIM_DE_LINHA = "\r\n";

std::optional<std::string> variavel(const char* nome) {
    const std::wstring wnome = largo(nome);
    // Called with no buffer, this returns the size needed including the terminating null, and 0
    // when the variable is not set.
    const DWORD n = GetEnvironmentVariableW(wnome.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::vector<wchar_t> buf(n);
    const DWORD got = GetEnvironmentVariableW(wnome.c_str(), buf.data(), n);
    // The second call returns the length without the terminating null, so the string takes exactly
    // got characters.
    return estreito(std::wstring(buf.data(), got));
}

std::string pasta_inicial() {
    if (auto p = variavel("USERPROFILE"); p && !p->empty()) return *p;
    auto drive = variavel("HOMEDRIVE");
    auto path = variavel("HOMEPATH");
    if (path) return drive.value_or("") + *path;
    return "C:\\";
}

static std::string juntar(std::string base, const std::string& nome) {
    // A separator is added only when the base lacks one: "C:\Data" and "app" give "C:\Data\app";
    // an empty base gives just the name.
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    return base + nome;
}

std::string pasta_dados(const std::string& nome) {
    if (auto appdata = variavel("APPDATA"); appdata && !appdata->empty()) return juntar(*appdata, nome);
    return juntar(pasta_inicial(), nome);
}

std::string caminho_executavel() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        // A result equal to the buffer size means the path was cut short, so the buffer doubles
        // (260, 520, ...) and the call is repeated.
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return estreito(std::wstring(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

bool tem_tela() { return true; }

bool processo_vivo(long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Access denied means the process exists but may not be queried; any other failure counts as
    // not running.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A running process reports STILL_ACTIVE as its exit code.
    const bool vivo = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return vivo;
}

long id_processo() { return static_cast<long>(GetCurrentProcessId()); }

std::tm hora_local(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace halvora::plataforma
