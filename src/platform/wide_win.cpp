/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page functions and turns system error
 * codes into UTF-8 text.
 */
#include "platform/wide.h"

#include <windows.h>

namespace halvora::plataforma {

std::wstring largo(const std::string& utf8) {
    // Empty input returns early because a zero-length conversion call fails.
    if (utf8.empty()) return {};
    // The first call, without a buffer, returns the needed length and the second call fills the
    // buffer. Explicit lengths keep a terminator out of the count.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string estreito(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    // Same two-pass sizing as largo.
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string texto_erro(unsigned long codigo) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        codigo, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // The system allocates buf and n counts its characters.
    std::wstring msg = n ? std::wstring(buf, n) : L"";
    if (buf) LocalFree(buf);
    while (!msg.empty() && (msg.back() == L'\r' || msg.back() == L'\n' || msg.back() == L' ')) msg.pop_back();
    // An unknown code such as 12345 yields "erro 12345"; otherwise the code is appended in
    // parentheses after the text.
    if (msg.empty()) return "erro " + std::to_string(codigo);
    return estreito(msg) + " (" + std::to_string(codigo) + ")";
}

}  // namespace halvora::plataforma
