#pragma once
// UTF-8 <-> UTF-16 for the Win32 wide-character APIs. Windows builds only.
#include <string>

namespace halvora::plataforma {

std::wstring largo(const std::string& utf8);
std::string estreito(const std::wstring& utf16);
// Text of a Win32 error code, as UTF-8.
std::string texto_erro(unsigned long codigo);

}  // namespace halvora::plataforma
