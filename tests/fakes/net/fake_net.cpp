// Stands in for the Windows `net` program in tests.
//
// Each call appends one line to the file named by NET_FALSO_REGISTRO: a JSON object with
// its process id and its arguments after the program name, {"pid":N,"args":[...]}.
// Call n (from 1) answers as line n of the file named by NET_FALSO_RESPOSTAS says:
//   <exit status> [espera=<ms>] [saida=<bytes>] [ler] [fds]
// espera sleeps before exiting (a share that hangs); saida writes that many bytes more,
// "o" on standard output and "e" on standard error; ler reads standard input to its end and prints the byte count;
// fds prints the open descriptors above 2; sessao prints "sessao=1" when the call leads a
// session of its own (no terminal of the agent's), else "sessao=0"; neto=<ms> leaves a
// child of its own that sleeps that long, its id appended to NET_FALSO_REGISTRO + ".netos".
// Without a line the call exits with 0.
// Every call also prints its record on standard output, and "erro: " and its record on
// standard error, arguments included, as a talkative program would.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ler(const char* caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void escrever_tudo(int fd, const std::string& texto) {
    size_t feito = 0;
    while (feito < texto.size()) {
        const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
        if (n <= 0) return;
        feito += static_cast<size_t>(n);
    }
}

// Appends the record and tells which call this is.
size_t registrar(const std::string& linha) {
    const char* caminho = std::getenv("NET_FALSO_REGISTRO");
    if (!caminho) return 1;
    const int fd = ::open(caminho, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::flock(fd, LOCK_EX);
    size_t anteriores = 0;
    for (const char c : ler(caminho)) anteriores += c == '\n';
    escrever_tudo(fd, linha);
    ::close(fd);
    return anteriores + 1;
}

std::string resposta(size_t chamada) {
    const char* caminho = std::getenv("NET_FALSO_RESPOSTAS");
    if (!caminho) return {};
    std::istringstream linhas(ler(caminho));
    std::string linha;
    for (size_t i = 0; i < chamada; ++i) {
        if (!std::getline(linhas, linha)) return {};
    }
    return linha;
}

}  // namespace

int main(int argc, char** argv) {
    nlohmann::json args = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    const std::string linha =
        nlohmann::json{{"pid", ::getpid()}, {"args", args}}.dump(-1, ' ', false,
                                                               nlohmann::json::error_handler_t::replace) +
        "\n";
    const size_t chamada = registrar(linha);
    escrever_tudo(1, linha);
    escrever_tudo(2, "erro: " + linha);

    std::istringstream tokens(resposta(chamada));
    int status = 0;
    tokens >> status;
    std::string token;
    while (tokens >> token) {
        if (token.rfind("espera=", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(token.substr(7))));
        } else if (token.rfind("saida=", 0) == 0) {
            const size_t n = std::stoul(token.substr(6));
            // Error output first: a caller that reads standard output to its end before
            // standard error would never see this call end.
            escrever_tudo(2, std::string(n, 'e'));
            escrever_tudo(1, std::string(n, 'o'));
        } else if (token == "ler") {
            char buf[4096];
            long long total = 0;
            ssize_t n;
            while ((n = ::read(0, buf, sizeof buf)) > 0) total += n;
            escrever_tudo(1, "lidos=" + std::to_string(total) + "\n");
        } else if (token == "sessao") {
            escrever_tudo(1, std::string("sessao=") + (::getsid(0) == ::getpid() ? "1" : "0") + "\n");
        } else if (token.rfind("neto=", 0) == 0) {
            const long long ms = std::stoll(token.substr(5));
            const pid_t neto = ::fork();
            if (neto == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                ::_exit(0);
            }
            if (const char* registro = std::getenv("NET_FALSO_REGISTRO")) {
                const int fd = ::open((std::string(registro) + ".netos").c_str(),
                                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    escrever_tudo(fd, std::to_string(neto) + "\n");
                    ::close(fd);
                }
            }
        } else if (token == "fds") {
            std::string abertos;
            for (int fd = 3; fd < 1024; ++fd) {
                if (::fcntl(fd, F_GETFD) != -1) abertos += std::to_string(fd) + " ";
            }
            escrever_tudo(1, "fds=" + abertos + "\n");
        }
    }
    return status;
}
