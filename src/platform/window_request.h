#pragma once
// The named pipe on which the running agent takes a second start's request for its window.
// Windows builds only (elsewhere Qt's local socket carries the same request). Every wait is
// bounded, on both sides.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace halvora::plataforma {

// Serves the pipe `nome` ("\\.\pipe\...") on a thread of its own while it lives.
class OuvintePedidosJanela {
public:
    // Creates the pipe for this user only, for local clients only, and only if no process holds
    // that name already. For each exact request, calls `ao_pedir` on the pipe's thread and
    // answers when it returns true; anything else closes the connection.
    OuvintePedidosJanela(const std::string& nome, std::function<bool()> ao_pedir);
    // Stops the thread promptly, even with a client connected that sends nothing.
    ~OuvintePedidosJanela();
    OuvintePedidosJanela(const OuvintePedidosJanela&) = delete;
    OuvintePedidosJanela& operator=(const OuvintePedidosJanela&) = delete;

    bool ouvindo() const { return estado_ != nullptr; }
    // Why the pipe did not open, in Portuguese.
    const std::string& erro() const { return erro_; }

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
    std::string erro_;
};

enum class RespostaJanela { mostrada, sem_resposta, sem_agente };

// Connects to `nome`, retrying while the pipe is busy or not there yet until `espera_conexao`
// has passed or `desistir()` says so (sem_agente); then sends the request and waits up to
// `espera_resposta` for the answer.
RespostaJanela pedir_janela_pelo_canal(const std::string& nome, std::chrono::milliseconds espera_conexao,
                                       std::chrono::milliseconds espera_resposta,
                                       const std::function<bool()>& desistir);

}  // namespace halvora::plataforma
