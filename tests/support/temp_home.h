#pragma once
// A throw-away home folder for one test: HOME, XDG folders and COMPUTERNAME point into it,
// APPDATA is unset, and the process-wide values are fixed from it as start-up would.
#include <string>
#include <vector>

namespace halvora::teste {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& raiz() const { return raiz_; }
    std::string caminho(const std::string& relativo) const;

    // The log file's messages, without their time stamps and without date lines.
    std::vector<std::string> mensagens_log() const;

private:
    std::string raiz_;
};

std::string ler_arquivo(const std::string& caminho);
void escrever_arquivo(const std::string& caminho, const std::string& conteudo);

}  // namespace halvora::teste
