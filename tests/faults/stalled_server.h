#pragma once
// A listener on 127.0.0.1 that never answers. `sem_resposta`: connections open (the kernel
// completes them) and the request goes out, but no byte ever comes back. `sem_conexao`: the
// accept queue is full and never drained, so a new connection never opens. Two that do answer,
// but never finish: `gotejando` sends its reply two bytes a second, above curl's low-speed
// limit; `sem_fim` sends a reply body that never ends, as fast as it is read.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace halvora::teste {

class ServidorParado {
public:
    enum class Modo { sem_resposta, sem_conexao, gotejando, sem_fim };

    explicit ServidorParado(Modo modo);
    ~ServidorParado();
    ServidorParado(const ServidorParado&) = delete;
    ServidorParado& operator=(const ServidorParado&) = delete;

    std::string raiz() const;  // "http://127.0.0.1:<port>"

private:
    int escuta_ = -1;
    int porta_ = 0;
    std::vector<int> fila_;  // connections that keep the queue full
    std::atomic<bool> parar_{false};
    std::thread atendente_;
};

}  // namespace halvora::teste
