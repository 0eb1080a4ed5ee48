#include "stalled_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace halvora::teste {

namespace {

[[noreturn]] void falhar(const char* passo) {
    throw std::runtime_error(std::string(passo) + ": " + std::strerror(errno));
}

sockaddr_in loopback(int porta) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(porta));
    return a;
}

}  // namespace

ServidorParado::ServidorParado(Modo modo) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escuta_ < 0) falhar("socket");
    sockaddr_in a = loopback(0);
    socklen_t tamanho = sizeof a;
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) falhar("bind");
    // Linux holds backlog + 1 connections in the queue and drops further handshakes.
    if (::listen(escuta_, modo == Modo::sem_conexao ? 0 : 64) != 0) falhar("listen");
    if (::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0) falhar("getsockname");
    porta_ = ntohs(a.sin_port);
    if (modo == Modo::sem_resposta) return;

    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) falhar("socket");
        fila_.push_back(fd);
        const sockaddr_in destino = loopback(porta_);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&destino), sizeof destino);
    }
    // The first one completes into the queue; after that the queue is full.
    pollfd p{fila_.front(), POLLOUT, 0};
    ::poll(&p, 1, 1000);
}

ServidorParado::~ServidorParado() {
    for (int fd : fila_) ::close(fd);
    ::close(escuta_);
}

std::string ServidorParado::raiz() const { return "http://127.0.0.1:" + std::to_string(porta_); }

}  // namespace halvora::teste
