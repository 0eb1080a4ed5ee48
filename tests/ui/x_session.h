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

    // Clicks `botao` at `ponto` of `alvo` until a new window of `classe` (a popup menu) opens.
    std::optional<std::string> abrir_menu(const std::string& classe, const std::string& alvo, QPoint ponto, int botao,
                                          const std::vector<std::string>& conhecidas) const;
    // Clicks the item of an open popup menu that covers `fracao` of its height.
    void clicar_no_menu(const std::string& menu, double fracao) const;
    // Both of the above. False when no menu opened.
    bool escolher_no_menu(const std::string& classe, const std::string& alvo, QPoint ponto, int botao, double fracao,
                          const std::vector<std::string>& conhecidas) const;

private:
    int pid_xvfb_ = -1;
    int pid_wm_ = -1;
    std::string display_;
};

// The WM_CLASS of the agent's windows.
inline const std::string CLASSE_AGENTE = "halvora-backup-agent";

// The tray icon's window: no larger than 64 × 64.
bool icone_da_bandeja(const SessaoX& x, const std::string& id);
bool janela_principal(const SessaoX& x, const std::string& id);

// The real agent's environment on this display, over the home folder `raiz`.
std::map<std::string, std::string> ambiente_do_agente(const SessaoX& x, const std::string& raiz);

}  // namespace halvora::teste
