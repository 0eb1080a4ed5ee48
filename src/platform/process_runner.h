#pragma once
// Starting another program: an argument vector, never a command interpreter.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace halvora::plataforma {

inline constexpr std::size_t LIMITE_PADRAO_SAIDA = std::size_t{1} << 20;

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
    // Past it the child is killed with all it started, reaped, and the run counts as failed.
    std::chrono::milliseconds limite;
    // A captured stream that grows past it ends the child the same way: no real command
    // prints this much, and the agent's memory must not follow a runaway one.
    std::size_t limite_saida = LIMITE_PADRAO_SAIDA;
};

struct ResultadoProcesso {
    // The exit status; off Windows a child ended by a signal gives 128 + the signal.
    int status = 0;
    // Filled only when captured.
    std::string saida;
    std::string erros;
};

// Runs the program with standard input from the null device and waits for it to end. The
// child and everything it starts form a group of their own, without the agent's terminal
// (a new session off Windows, a job object on Windows): a prompt can never reach a user,
// and ending the child ends them all. Throws std::runtime_error with a readable text when
// it cannot be started, runs past the time limit or prints past the output limit. The texts
// name the program only, never its arguments (they may hold a password).
ResultadoProcesso executar_processo(const PedidoProcesso& pedido);

// Ends every child still running, with all it started. Safe in a signal handler; the quit
// paths call it. Off Windows it also runs on SIGTERM and SIGINT (the signal then goes on to
// what it did before); on Windows the job objects, closed with the agent, end them anyway.
void encerrar_processos_filhos() noexcept;

// Texts shared by the platform implementations.
std::string texto_falha_inicio(const std::string& programa, const std::string& causa);
std::string texto_limite_excedido(const std::string& programa, std::chrono::milliseconds limite);
std::string texto_saida_excedida(const std::string& programa, std::size_t limite);

}  // namespace halvora::plataforma
