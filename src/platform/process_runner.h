#pragma once
// Starting another program: an argument vector, never a command interpreter.
#include <chrono>
#include <string>
#include <vector>

namespace halvora::plataforma {

// Where the child's standard output and error go (both the same way).
enum class DestinoSaida {
    nulo,       // the null device
    capturado,  // read by the caller while the child runs, so a chatty child never blocks
    herdado,    // the agent's own streams
};

struct PedidoProcesso {
    // A full path; off Windows a bare name is looked up on PATH.
    std::string programa;
    // After the program's own name; each element reaches the child as one argument.
    std::vector<std::string> argumentos;
    DestinoSaida saida = DestinoSaida::nulo;
    // Past it the child is killed, reaped, and the run counts as failed.
    std::chrono::milliseconds limite;
};

struct ResultadoProcesso {
    // The exit status; off Windows a child ended by a signal gives 128 + the signal.
    int status = 0;
    // Filled only when captured.
    std::string saida;
    std::string erros;
};

// Runs the program with standard input from the null device and waits for it to end.
// Throws std::runtime_error with a readable text when it cannot be started or runs past
// the time limit. The texts name the program only, never its arguments (they may hold a
// password).
ResultadoProcesso executar_processo(const PedidoProcesso& pedido);

// Texts shared by the platform implementations.
std::string texto_falha_inicio(const std::string& programa, const std::string& causa);
std::string texto_limite_excedido(const std::string& programa, std::chrono::milliseconds limite);

}  // namespace halvora::plataforma
