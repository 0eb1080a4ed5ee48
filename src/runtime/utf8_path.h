#pragma once
// All paths travel through the program as UTF-8 strings; these two turn them into
// filesystem paths and back without going through the Windows ANSI code page.
#include <filesystem>
#include <string>

namespace halvora {

inline std::filesystem::path caminho(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string texto(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace halvora
