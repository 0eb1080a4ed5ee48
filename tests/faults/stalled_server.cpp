/*
 * Builds a loopback HTTP listener whose behaviour is fixed by the Modo passed to the constructor;
 * it binds port 0 and reads back the kernel-chosen port, which raiz() formats. For gotejando and
 * sem_fim a background thread runs responder_sem_terminar, which accepts one client at a time,
 * sends a 200 header and then keeps sending until the client closes or the shared parar_ flag is
 * set. For sem_conexao the constructor fills the accept queue itself with connects kept in fila_.
 * For sem_resposta nothing ever accepts. The destructor sets parar_ before joining the thread and
 * closing every descriptor.
 */
#include "stalled_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <chrono>
#include <functional>
#include <unistd.h>

namespace halvora::teste {

namespace {

// Turns a failed system call into an exception naming the step and the errno text, so it must run
// right after the call that failed, before anything else can change errno.
[[noreturn]] void falhar(const char* passo) {
    throw std::runtime_error(std::string(passo) + ": " + std::strerror(errno));
}

// Port 0 lets the kernel pick a free port at bind.
sockaddr_in loopback(int porta) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(porta));
    return a;
}

// Serves one connection at a time until the server is destroyed.
void responder_sem_terminar(int escuta, ServidorParado::Modo modo, const std::atomic<bool>& parar) {
    while (!parar) {
        pollfd p{escuta, POLLIN, 0};
        // The 100 ms timeout means parar is rechecked at least that often while no client
        // connects; timeouts and poll errors just loop.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // No Content-Length is sent and the connection closes only when the test ends, so the
        // client can never reach the end of the body.
        const std::string inicio = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
        const std::string bloco(64 * 1024, ' ');
        // A send returning 0 or -1 marks the connection as gone; MSG_NOSIGNAL makes a peer that
        // hung up give an error instead of a SIGPIPE that would kill the test process.
        bool aberta = ::send(fd, inicio.data(), inicio.size(), MSG_NOSIGNAL) > 0;
        while (aberta && !parar) {
            if (modo == ServidorParado::Modo::gotejando) {
                aberta = ::send(fd, "  ", 2, MSG_NOSIGNAL) > 0;
                std::this_thread::sleep_for(std::chrono::seconds(1));
            } else {
                // The send blocks while the client's buffer is full, so 64 KiB blocks go out only
                // as fast as they are read.
                aberta = ::send(fd, bloco.data(), bloco.size(), MSG_NOSIGNAL) > 0;
            }
        }
        ::close(fd);
    }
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
    // Because the bind used port 0, the real port is known only after asking the socket.
    if (::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0) falhar("getsockname");
    porta_ = ntohs(a.sin_port);
    // The kernel completes handshakes into the queue of 64, but nothing accepts, so requests go
    // out and are never answered.
    if (modo == Modo::sem_resposta) return;
    if (modo == Modo::gotejando || modo == Modo::sem_fim) {
        // std::cref lets the thread read the member flag itself rather than a copy.
        atendente_ = std::thread(responder_sem_terminar, escuta_, modo, std::cref(parar_));
        return;
    }

    // Against a backlog of 0, the first of these connects fills the queue and the rest stay
    // pending. Their return values are ignored because a non-blocking connect reports it is in
    // progress.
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

// The thread is joined before the listening socket closes, so it never polls a closed descriptor.
ServidorParado::~ServidorParado() {
    parar_ = true;
    if (atendente_.joinable()) atendente_.join();
    for (int fd : fila_) ::close(fd);
    ::close(escuta_);
}

std::string ServidorParado::raiz() const { return "http://127.0.0.1:" + std::to_string(porta_); }

}  // namespace halvora::teste
