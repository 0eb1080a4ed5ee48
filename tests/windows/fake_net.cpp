// Stands in for net.exe: appends its argument vector, as parsed by the C runtime, to the
// file named by HALVORA_NET_REGISTRO (one JSON list per start, UTF-8), optionally writes a
// lot to its output streams (HALVORA_NET_SAIDA bytes each) and ends with the exit status
// in HALVORA_NET_STATUS (0 when unset). With HALVORA_NET_NETO it first starts a copy of itself
// that only sleeps for ten minutes and writes that copy's process id to the file it names;
// HALVORA_NET_ESPERA makes it sleep that many milliseconds before it ends.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    return out;
}

const wchar_t* variavel(const wchar_t* nome) {
    const wchar_t* v = _wgetenv(nome);
    return v && *v ? v : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (variavel(L"HALVORA_NET_DORMIR")) {
        Sleep(600000);
        return 0;
    }
    const wchar_t* registro = variavel(L"HALVORA_NET_REGISTRO");
    if (!registro) return 90;
    nlohmann::json args = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
    FILE* f = _wfopen(registro, L"ab");
    if (!f) return 91;
    const std::string linha = args.dump() + "\n";
    std::fwrite(linha.data(), 1, linha.size(), f);
    std::fclose(f);

    if (const wchar_t* saida = variavel(L"HALVORA_NET_SAIDA")) {
        const std::string bloco(static_cast<size_t>(_wtol(saida)), 'x');
        std::fwrite(bloco.data(), 1, bloco.size(), stdout);
        std::fwrite(bloco.data(), 1, bloco.size(), stderr);
    }
    if (const wchar_t* neto = variavel(L"HALVORA_NET_NETO")) {
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        SetEnvironmentVariableW(L"HALVORA_NET_DORMIR", L"1");
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 92;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        FILE* n = _wfopen(neto, L"wb");
        if (!n) return 93;
        std::fprintf(n, "%lu", static_cast<unsigned long>(pi.dwProcessId));
        std::fclose(n);
    }
    if (const wchar_t* espera = variavel(L"HALVORA_NET_ESPERA")) Sleep(static_cast<DWORD>(_wtol(espera)));
    const wchar_t* status = variavel(L"HALVORA_NET_STATUS");
    return status ? _wtoi(status) : 0;
}
