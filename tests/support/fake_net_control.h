#pragma once
// Drives the fake `net` (tests/fakes/net): puts it alone on PATH, tells it how to answer
// each call and reads back the argument vectors it received.
#include "support/temp_home.h"

#include <string>
#include <vector>

namespace halvora::teste {

struct ChamadaNet {
    long pid = 0;
    std::vector<std::string> args;
    // The line it printed on standard output.
    std::string linha;
};

class NetFalso {
public:
    explicit NetFalso(const TempHome& home);

    // One answer per call, in order:
    // "<status> [espera=<ms>] [saida=<bytes>] [ler] [fds] [sessao] [neto=<ms>]".
    void responder(const std::vector<std::string>& respostas) const;
    // Forgets the calls recorded so far; the answers count again from the first.
    void esquecer() const;

    std::vector<ChamadaNet> chamadas() const;
    std::vector<std::vector<std::string>> argumentos() const;
    // The ids of the children that calls answered with neto=<ms> left behind.
    std::vector<long> netos() const;

    static std::string programa();
    static std::string pasta();

private:
    std::string registro_, respostas_;
};

// The process is neither running nor waiting to be reaped.
bool processo_sumiu(long pid);

}  // namespace halvora::teste
