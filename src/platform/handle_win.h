#pragma once
// A Win32 handle closed when it goes out of scope. Windows builds only.
#include <windows.h>

namespace halvora::plataforma {

struct Alca {
    HANDLE h = nullptr;
    Alca() = default;
    explicit Alca(HANDLE inicial) : h(inicial) {}
    Alca(const Alca&) = delete;
    Alca& operator=(const Alca&) = delete;
    ~Alca() { fechar(); }
    void fechar() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

}  // namespace halvora::plataforma
