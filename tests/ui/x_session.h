#pragma once
// A private X display for tests that drive the real agent: Xvfb on a free display number
// plus the IceWM window manager, whose task bar has a notification area.
#include <QRect>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvora::teste {

class SessaoX {
public:
    // Throws when Xvfb or IceWM cannot be started.
    SessaoX();
    ~SessaoX();
    SessaoX(const SessaoX&) = delete;
    SessaoX& operator=(const SessaoX&) = delete;

    const std::string& display() const { return display_; }

    // The real agent's environment on this display, with its home folder at `home`. Without a
    // session bus Qt uses the X11 notification area.
    std::map<std::string, std::string> ambiente_agente(const std::string& home) const;

    // xdotool on this display; its standard output.
    std::string xdotool(const std::string& argumentos) const;
    // Visible windows whose WM_CLASS matches `classe`.
    std::vector<std::string> janelas(const std::string& classe) const;
    QRect geometria(const std::string& janela) const;
    std::string nome(const std::string& janela) const;

    // Waits until a window of `classe` that is not in `conhecidas` satisfies `aceitar`.
    std::optional<std::string> esperar_janela(const std::string& classe, const std::vector<std::string>& conhecidas,
                                              bool (*aceitar)(const SessaoX&, const std::string&),
                                              std::chrono::milliseconds limite) const;

    // The tray icon: a visible window no larger than 64 × 64.
    static bool icone_da_bandeja(const SessaoX& x, const std::string& janela);

private:
    int pid_xvfb_ = -1;
    int pid_wm_ = -1;
    std::string display_;
};

}  // namespace halvora::teste
