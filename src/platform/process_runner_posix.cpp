#include "platform/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvora::plataforma {

namespace {

using Relogio = std::chrono::steady_clock;

struct Descritor {
    int fd = -1;
    Descritor() = default;
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    ~Descritor() { fechar(); }
    void fechar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct Tubo {
    Descritor leitura, escrita;
    std::string* destino = nullptr;
};

void abrir_tubo(Tubo& t, std::string& destino) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    t.leitura.fd = fds[0];
    t.escrita.fd = fds[1];
    t.destino = &destino;
}

struct Acoes {
    posix_spawn_file_actions_t a;
    Acoes() { posix_spawn_file_actions_init(&a); }
    ~Acoes() { posix_spawn_file_actions_destroy(&a); }
    Acoes(const Acoes&) = delete;
    Acoes& operator=(const Acoes&) = delete;
};

// Waits up to `espera` for output, then reads what is there; a pipe at its end is closed.
void ler_tubos(Tubo (&tubos)[2], int espera_ms) {
    pollfd fds[2];
    Tubo* deles[2];
    nfds_t n = 0;
    for (Tubo& t : tubos) {
        if (t.leitura.fd < 0) continue;
        fds[n] = {t.leitura.fd, POLLIN, 0};
        deles[n++] = &t;
    }
    if (n == 0) {
        if (espera_ms > 0) ::poll(nullptr, 0, espera_ms);
        return;
    }
    if (::poll(fds, n, espera_ms) <= 0) return;
    for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        const ssize_t lidos = ::read(fds[i].fd, buf, sizeof buf);
        if (lidos > 0) deles[i]->destino->append(buf, static_cast<size_t>(lidos));
        else if (lidos == 0 || errno != EINTR) deles[i]->leitura.fechar();
    }
}

// What the child wrote before it ended is all in the pipes; output of a descendant that
// keeps a pipe open is not waited for.
void ler_restante(Tubo (&tubos)[2]) {
    for (Tubo& t : tubos) {
        if (t.leitura.fd < 0) continue;
        ::fcntl(t.leitura.fd, F_SETFL, ::fcntl(t.leitura.fd, F_GETFL) | O_NONBLOCK);
        char buf[65536];
        ssize_t lidos;
        while ((lidos = ::read(t.leitura.fd, buf, sizeof buf)) > 0 || (lidos < 0 && errno == EINTR)) {
            if (lidos > 0) t.destino->append(buf, static_cast<size_t>(lidos));
        }
        t.leitura.fechar();
    }
}

int status_de(int bruto) { return WIFEXITED(bruto) ? WEXITSTATUS(bruto) : 128 + WTERMSIG(bruto); }

}  // namespace

ResultadoProcesso executar_processo(const PedidoProcesso& pedido) {
    ResultadoProcesso resultado;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(pedido.programa.c_str()));
    for (const std::string& a : pedido.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Tubo tubos[2];
    Acoes acoes;
    posix_spawn_file_actions_addopen(&acoes.a, 0, "/dev/null", O_RDONLY, 0);
    switch (pedido.saida) {
        case DestinoSaida::nulo:
            posix_spawn_file_actions_addopen(&acoes.a, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&acoes.a, 1, 2);
            break;
        case DestinoSaida::capturado:
            abrir_tubo(tubos[0], resultado.saida);
            abrir_tubo(tubos[1], resultado.erros);
            posix_spawn_file_actions_adddup2(&acoes.a, tubos[0].escrita.fd, 1);
            posix_spawn_file_actions_adddup2(&acoes.a, tubos[1].escrita.fd, 2);
            break;
        case DestinoSaida::herdado:
            break;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors other threads opened without close-on-exec (a log append, say) stay here.
    posix_spawn_file_actions_addclosefrom_np(&acoes.a, 3);
#endif

    pid_t pid = -1;
    const int erro = ::posix_spawnp(&pid, pedido.programa.c_str(), &acoes.a, nullptr, argv.data(), environ);
    for (Tubo& t : tubos) t.escrita.fechar();
    if (erro != 0) throw std::runtime_error(texto_falha_inicio(pedido.programa, std::strerror(erro)));

    const Relogio::time_point fim = Relogio::now() + pedido.limite;
    // Short naps at first, so a quick command costs little; longer ones for a slow one.
    int passo_ms = 1;
    int bruto = 0;
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
        ler_tubos(tubos, static_cast<int>(std::clamp<long long>(resta, 0, passo_ms)));
        passo_ms = std::min(passo_ms * 2, 50);
        const pid_t r = ::waitpid(pid, &bruto, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            throw std::runtime_error("não foi possível aguardar \"" + pedido.programa + "\": " + std::strerror(errno));
        }
        if (Relogio::now() >= fim) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &bruto, 0) < 0 && errno == EINTR) {
            }
            throw std::runtime_error(texto_limite_excedido(pedido.programa, pedido.limite));
        }
    }
    ler_restante(tubos);
    resultado.status = status_de(bruto);
    return resultado;
}

}  // namespace halvora::plataforma
