#pragma once
// The Windows agent executable run under Wine from a native test: the prefix's paths, its
// user's profile with real Documents and Desktop folders, and the agent as a child process.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvora::teste {

// An environment variable that the test script must set; throws when it is missing.
std::string variavel_exigida(const char* nome);
// Writes a file, making its folders.
void gravar(const std::string& caminho, const std::string& conteudo);

// A Wine prefix that scripts/test-windows.sh has made (WINEPREFIX), with its wineserver up.
class PrefixoWine {
public:
    PrefixoWine();

    const std::string& raiz() const { return raiz_; }
    // The Unix path of a "C:\..." path.
    std::string unix(const std::string& caminho_windows) const;
    // C:\users\<user>, as Unix and Windows paths.
    std::string perfil_unix() const { return raiz_ + "/drive_c/users/" + usuario_; }
    std::string perfil_windows() const { return "C:\\users\\" + usuario_; }
    // The agent's data folder, %APPDATA%\Halvora Backup Agent, as a Unix path.
    std::string dados_unix() const { return perfil_unix() + "/AppData/Roaming/Halvora Backup Agent"; }
    // wineboot links Documents and Desktop to the Unix home: make them real, empty folders.
    void pastas_reais_do_usuario() const;
    // Puts the stand-in net.exe (HALVORA_WIN_NET) in the system folder. The variables returned
    // make Wine run it instead of its built-in one, recording each call into `registro`.
    std::map<std::string, std::string> usar_net_substituto(const std::string& registro_windows) const;
    // A registry value read through Wine's own `reg`, or nothing when it is missing.
    std::optional<std::string> valor_registro(const std::string& chave, const std::string& nome) const;

private:
    std::string raiz_, usuario_;
};

// The messages of a log file (CR LF lines), without their time stamps.
std::vector<std::string> mensagens_log_de(const std::string& arquivo);

class AgenteWine {
public:
    // Starts `wine <exe> <args>` with the prefix and `ambiente` added to the environment.
    AgenteWine(const PrefixoWine& prefixo, const std::string& exe, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& ambiente);
    // Ends the process if it still runs.
    ~AgenteWine();
    AgenteWine(const AgenteWine&) = delete;
    AgenteWine& operator=(const AgenteWine&) = delete;

    // The exit status once the process has ended within the wait, else nothing.
    std::optional<int> esperar(std::chrono::milliseconds limite);

private:
    int pid_ = -1;
    std::optional<int> status_;
};

}  // namespace halvora::teste
