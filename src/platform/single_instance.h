#pragma once
// One agent per user: an exclusive lock on a file in the data folder, held for the life of
// the process. The system drops it when the process ends however it ends, so a killed agent
// never leaves a lock behind that blocks the next start.
#include <string>

namespace halvora::plataforma {

class TravaInstancia {
public:
    enum class Estado { adquirida, ocupada, falhou };

    // Opens (creating it owner-only) and locks `arquivo` without waiting. Anything there that
    // is not a regular file fails instead of blocking.
    explicit TravaInstancia(const std::string& arquivo);
    ~TravaInstancia();
    TravaInstancia(const TravaInstancia&) = delete;
    TravaInstancia& operator=(const TravaInstancia&) = delete;

    Estado estado() const { return estado_; }
    // Why it failed, in Portuguese, when falhou.
    const std::string& erro() const { return erro_; }

    // Replaces the lock file's text with a short note that a second start reads (the holder
    // only; failures are ignored).
    void anotar(const std::string& nota);

private:
    Estado estado_ = Estado::falhou;
    std::string erro_;
    long long alca_ = -1;  // a descriptor, or a HANDLE on Windows
};

}  // namespace halvora::plataforma
