/*
 * Runs a private X server and window manager for tests and drives them through the xdotool
 * command. The constructor starts Xvfb, reads the display number it picks through a pipe, and
 * exports it as DISPLAY. It then starts IceWM and waits for its task bar to show. The destructor
 * stops IceWM and then Xvfb. Each window query runs xdotool again, and esperar_janela polls those
 * queries until a window not yet known passes a predicate. The menu helpers build on that: they
 * open a popup by clicking, then click a row picked by a fraction of the popup's height.
 */
#include "x_session.h"

#include "support/agent_process.h"

#include <algorithm>
#include <fcntl.h>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvora::teste {

namespace {

// Spawns argv_txt[0] looked up in PATH with the current environment and returns the child's pid,
// or throws. argv points into argv_txt's strings, which stay alive for the call.
int iniciar(const std::vector<std::string>& argv_txt, posix_spawn_file_actions_t* acoes) {
    std::vector<char*> argv;
    for (const auto& s : argv_txt) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], acoes, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("não foi possível iniciar " + argv_txt[0]);
    return pid;
}

// Sends SIGTERM and then blocks in waitpid, so the child is reaped. A pid not above zero, as in a
// member never set, is skipped.
void encerrar(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
}

}  // namespace

SessaoX::SessaoX() {
    // Xvfb picks a free display number and writes it to the pipe.
    int canal[2];
    if (pipe(canal) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // Xvfb's own output goes to /dev/null, so only the pipe carries the display number.
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    // The child keeps only the write end, which -displayfd names by its descriptor number.
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    pid_xvfb_ = iniciar({"Xvfb", "-displayfd", std::to_string(canal[1]), "-screen", "0", "1024x768x24", "-nolisten",
                         "tcp", "-nolisten", "unix-abstract"},
                        &acoes);
    posix_spawn_file_actions_destroy(&acoes);
    // With the parent's write end closed, read returns 0 once Xvfb closes or exits, instead of
    // blocking.
    close(canal[1]);

    std::string numero;
    pollfd p{canal[0], POLLIN, 0};
    // Reads until a newline arrives, a read returns 0 or fails, or 15 s pass without data. For
    // example, "1\n" gives the display ":1".
    while (numero.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
        char buf[16];
        const ssize_t n = read(canal[0], buf, sizeof buf);
        if (n <= 0) break;
        numero.append(buf, static_cast<size_t>(n));
    }
    close(canal[0]);
    if (numero.find('\n') == std::string::npos) {
        encerrar(pid_xvfb_);
        throw std::runtime_error("o Xvfb não informou a tela");
    }
    display_ = ":" + numero.substr(0, numero.find('\n'));

    // Set in this process so that IceWM, spawned with environ, connects to the new display.
    setenv("DISPLAY", display_.c_str(), 1);
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_wm_ = iniciar({"icewm"}, &acoes);
    posix_spawn_file_actions_destroy(&acoes);
    // The task bar is the window manager's sign of life.
    if (!aguardar([&] { return !xdotool("search --onlyvisible --name '^TaskBar$'").empty(); },
                  std::chrono::seconds(15))) {
        encerrar(pid_wm_);
        encerrar(pid_xvfb_);
        throw std::runtime_error("o IceWM não apareceu");
    }
}

SessaoX::~SessaoX() {
    encerrar(pid_wm_);
    encerrar(pid_xvfb_);
}

std::string SessaoX::xdotool(const std::string& argumentos) const {
    // The command runs through the shell, so arguments must carry their own quoting, as janelas
    // does for the class. Standard error is dropped, so only standard output comes back.
    const std::string comando = "DISPLAY=" + display_ + " xdotool " + argumentos + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> saida(popen(comando.c_str(), "r"), pclose);
    // When popen fails the result is empty, the same as a search that found nothing.
    if (!saida) return {};
    std::string texto;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, saida.get())) texto.append(buf, n);
    return texto;
}

std::vector<std::string> SessaoX::janelas(const std::string& classe) const {
    std::istringstream in(xdotool("search --onlyvisible --class '" + classe + "'"));
    std::vector<std::string> ids;
    // xdotool prints one window id per line. An empty or failed search gives an empty list.
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

QRect SessaoX::geometria(const std::string& janela) const {
    std::istringstream in(xdotool("getwindowgeometry --shell " + janela));
    int x = 0, y = 0, w = 0, h = 0;
    // Parses the KEY=value lines of the --shell output. Other keys are ignored, and a key that
    // never appears stays 0.
    for (std::string linha; std::getline(in, linha);) {
        const auto eq = linha.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = linha.substr(0, eq);
        const int v = std::atoi(linha.c_str() + eq + 1);
        if (k == "X") x = v;
        else if (k == "Y") y = v;
        else if (k == "WIDTH") w = v;
        else if (k == "HEIGHT") h = v;
    }
    return {x, y, w, h};
}

std::string SessaoX::nome(const std::string& janela) const {
    std::string n = xdotool("getwindowname " + janela);
    while (!n.empty() && n.back() == '\n') n.pop_back();
    return n;
}

std::optional<std::string> SessaoX::esperar_janela(const std::string& classe,
                                                    const std::vector<std::string>& conhecidas,
                                                    bool (*aceitar)(const SessaoX&, const std::string&),
                                                    std::chrono::milliseconds limite) const {
    std::optional<std::string> achada;
    aguardar(
        [&] {
            for (const std::string& id : janelas(classe)) {
                if (std::find(conhecidas.begin(), conhecidas.end(), id) != conhecidas.end()) continue;
                if (aceitar(*this, id)) {
                    achada = id;
                    return true;
                }
            }
            return false;
        },
        limite);
    // Empty when limite passes without a match.
    return achada;
}

std::optional<std::string> SessaoX::abrir_menu(const std::string& classe, const std::string& alvo, QPoint ponto,
                                                int botao, const std::vector<std::string>& conhecidas) const {
    std::optional<std::string> menu;
    // Repeats the click up to five times, each followed by a 3 s wait, so a click that opened
    // nothing is tried again.
    for (int tentativa = 0; tentativa < 5 && !menu; ++tentativa) {
        xdotool("mousemove --window " + alvo + " " + std::to_string(ponto.x()) + " " + std::to_string(ponto.y()) +
                " click " + std::to_string(botao));
        // Any new window of the class counts as the menu, so conhecidas must list every window of
        // the class already open.
        menu = esperar_janela(classe, conhecidas, [](const SessaoX&, const std::string&) { return true; },
                              std::chrono::seconds(3));
    }
    return menu;
}

void SessaoX::clicar_no_menu(const std::string& menu, double fracao) const {
    const QRect g = geometria(menu);
    // Clicks 30 px from the left edge at fracao of the height. With three equal rows, 1/6 hits the
    // middle of the first row and 5/6 the middle of the last; for a 90 px menu, 5/6 gives y = 75.
    xdotool("mousemove --window " + menu + " 30 " + std::to_string(static_cast<int>(g.height() * fracao)) + " click 1");
}

bool SessaoX::escolher_no_menu(const std::string& classe, const std::string& alvo, QPoint ponto, int botao,
                               double fracao, const std::vector<std::string>& conhecidas) const {
    const auto menu = abrir_menu(classe, alvo, ponto, botao, conhecidas);
    if (menu) clicar_no_menu(*menu, fracao);
    return menu.has_value();
}

bool icone_da_bandeja(const SessaoX& x, const std::string& id) {
    const QRect g = x.geometria(id);
    // width > 0 rejects windows whose geometry query failed and came back as zeros.
    return g.width() > 0 && g.width() <= 64 && g.height() <= 64;
}

bool janela_principal(const SessaoX& x, const std::string& id) { return x.nome(id) == "Halvora Backup Agent"; }

std::map<std::string, std::string> ambiente_do_agente(const SessaoX& x, const std::string& raiz) {
    // Points HOME and the XDG folders at raiz so the agent reads and writes only inside the test's
    // home, and gives it this session's display.
    return {{"HOME", raiz},
            {"XDG_CONFIG_HOME", raiz + "/.config"},
            {"XDG_DATA_HOME", raiz + "/.local/share"},
            {"DISPLAY", x.display()},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""},
            // Without a session bus Qt uses the X11 notification area.
            {"DBUS_SESSION_BUS_ADDRESS", ""}};
}

}  // namespace halvora::teste
