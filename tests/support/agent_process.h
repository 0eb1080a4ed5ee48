#pragma once
// Runs the real agent executable as a child process for start-up and quitting tests.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvora::teste {

class ProcessoAgente {
public:
    // Starts HALVORA_EXE with the arguments; `ambiente` entries override (or, when the value
    // is empty, remove) variables of the test's own environment.
    ProcessoAgente(const std::vector<std::string>& args, const std::map<std::string, std::string>& ambiente);
    ~ProcessoAgente();

    // The exit status once the process has ended within the wait, else nothing.
    std::optional<int> esperar(std::chrono::milliseconds limite);
    void sinalizar(int sinal);
    std::string saida() const;
    std::string erros() const;
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    std::string arquivo_saida_, arquivo_erros_;
    std::optional<int> status_;
};

// Polls until the predicate holds or the time is up.
bool aguardar(const std::function<bool()>& condicao, std::chrono::milliseconds limite);

}  // namespace halvora::teste
