// Stands in for net.exe: appends its argument vector, as parsed by the C runtime, to the
// file named by HALVORA_NET_REGISTRO (one JSON list per start, UTF-8), optionally writes a
// lot to its output streams (HALVORA_NET_SAIDA bytes each) and ends with the exit status
// in HALVORA_NET_STATUS (0 when unset).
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
    const wchar_t* status = variavel(L"HALVORA_NET_STATUS");
    return status ? _wtoi(status) : 0;
}
