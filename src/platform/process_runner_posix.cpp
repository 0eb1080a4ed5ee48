#include "platform/process_runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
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
void ler_restante(Tubo (&tubos)[2], size_t limite) {
    for (Tubo& t : tubos) {
        if (t.leitura.fd < 0) continue;
        ::fcntl(t.leitura.fd, F_SETFL, ::fcntl(t.leitura.fd, F_GETFL) | O_NONBLOCK);
        char buf[65536];
        ssize_t lidos;
        while (t.destino->size() <= limite &&
               ((lidos = ::read(t.leitura.fd, buf, sizeof buf)) > 0 || (lidos < 0 && errno == EINTR))) {
            if (lidos > 0) t.destino->append(buf, static_cast<size_t>(lidos));
        }
        t.leitura.fechar();
    }
}

int status_de(int bruto) { return WIFEXITED(bruto) ? WEXITSTATUS(bruto) : 128 + WTERMSIG(bruto); }

// The groups of the children running now, for a signal handler to end: plain atomics, no
// lock. A share command runs at a time, so a few places are plenty.
std::atomic<pid_t> grupos[8];
// Children started but not yet in `grupos`: a quit in that instant waits for them.
std::atomic<int> iniciando{0};

class GrupoRegistrado {
public:
    explicit GrupoRegistrado(pid_t grupo) {
        if (grupo <= 0) return;
        for (auto& g : grupos) {
            pid_t vazio = 0;
            if (g.compare_exchange_strong(vazio, grupo)) {
                lugar_ = &g;
                return;
            }
        }
    }
    ~GrupoRegistrado() { soltar(); }
    void soltar() {
        if (lugar_) lugar_->store(0);
        lugar_ = nullptr;
    }
    GrupoRegistrado(const GrupoRegistrado&) = delete;
    GrupoRegistrado& operator=(const GrupoRegistrado&) = delete;

private:
    std::atomic<pid_t>* lugar_ = nullptr;
};

struct sigaction anterior[2];
constexpr int SINAIS[2] = {SIGTERM, SIGINT};

// Ends the children, then lets the signal do what it did before (by default, end the agent).
void ao_sinal(int sinal) {
    const int salvo = errno;
    encerrar_processos_filhos();
    for (int i = 0; i < 2; ++i) {
        if (SINAIS[i] == sinal) ::sigaction(sinal, &anterior[i], nullptr);
    }
    ::raise(sinal);
    errno = salvo;
}

// Installed with the first child; a signal the agent ignores (SIGINT in the background)
// stays ignored.
void instalar_tratadores() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        for (int i = 0; i < 2; ++i) {
            struct sigaction atual {};
            if (::sigaction(SINAIS[i], nullptr, &atual) != 0 || atual.sa_handler == SIG_IGN) continue;
            struct sigaction nova {};
            nova.sa_handler = ao_sinal;
            sigemptyset(&nova.sa_mask);
            nova.sa_flags = SA_RESTART;
            if (::sigaction(SINAIS[i], &nova, &anterior[i]) != 0) anterior[i] = atual;
        }
    });
}

// Kills the child's whole group (it leads a session of its own) and reaps the child; the
// group leaves the register first, so a signal never reaches a reused id.
void matar_e_recolher(pid_t pid, GrupoRegistrado& registro, int& bruto) {
    ::kill(-pid, SIGKILL);
    registro.soltar();
    while (::waitpid(pid, &bruto, 0) < 0 && errno == EINTR) {
    }
}

size_t capturado(const Tubo (&tubos)[2]) {
    size_t n = 0;
    for (const Tubo& t : tubos) n = std::max(n, t.destino ? t.destino->size() : 0);
    return n;
}

}  // namespace

void encerrar_processos_filhos() noexcept {
    // Bounded, for a signal that landed on the very thread that is starting a child.
    for (int i = 0; i < 200 && iniciando.load() > 0; ++i) {
        timespec pausa{0, 1000000};
        ::nanosleep(&pausa, nullptr);
    }
    for (auto& g : grupos) {
        const pid_t grupo = g.load();
        if (grupo > 0) ::kill(-grupo, SIGKILL);
    }
}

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

    // A session of its own: no controlling terminal to prompt on, and one group to end.
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    instalar_tratadores();
    // Until the child is registered, the quit signals go to another thread (whose handler
    // waits for the registration) or wait here; the child gets the mask the thread had.
    sigset_t sinais, mascara;
    sigemptyset(&sinais);
    for (const int sinal : SINAIS) sigaddset(&sinais, sinal);
    pthread_sigmask(SIG_BLOCK, &sinais, &mascara);
    posix_spawnattr_setsigmask(&atributos, &mascara);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    iniciando.fetch_add(1);
    const int erro = ::posix_spawnp(&pid, pedido.programa.c_str(), &acoes.a, &atributos, argv.data(), environ);
    GrupoRegistrado registro(erro == 0 ? pid : -1);
    iniciando.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &mascara, nullptr);
    posix_spawnattr_destroy(&atributos);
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
        // WNOWAIT: an ended child stays a zombie, which keeps its group id from being reused
        // until the group is killed below.
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) break;
        if (r < 0 && errno != EINTR) {
            const int e = errno;
            matar_e_recolher(pid, registro, bruto);
            throw std::runtime_error("não foi possível aguardar \"" + pedido.programa + "\": " + std::strerror(e));
        }
        if (capturado(tubos) > pedido.limite_saida) {
            matar_e_recolher(pid, registro, bruto);
            throw std::runtime_error(texto_saida_excedida(pedido.programa, pedido.limite_saida));
        }
        if (Relogio::now() >= fim) {
            matar_e_recolher(pid, registro, bruto);
            throw std::runtime_error(texto_limite_excedido(pedido.programa, pedido.limite));
        }
    }
    // Whatever it left running in its group goes with it.
    matar_e_recolher(pid, registro, bruto);
    ler_restante(tubos, pedido.limite_saida);
    if (capturado(tubos) > pedido.limite_saida)
        throw std::runtime_error(texto_saida_excedida(pedido.programa, pedido.limite_saida));
    resultado.status = status_de(bruto);
    return resultado;
}

}  // namespace halvora::plataforma
