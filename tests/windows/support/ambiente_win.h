#pragma once
// A throw-away user profile for one Windows test, with accents in its path: USERPROFILE
// and APPDATA point into it and COMPUTERNAME is fixed.
#include <string>
#include <vector>

namespace halvora::teste {

class PerfilTemporario {
public:
    PerfilTemporario();
    ~PerfilTemporario();
    PerfilTemporario(const PerfilTemporario&) = delete;
    PerfilTemporario& operator=(const PerfilTemporario&) = delete;

    // The profile folder, UTF-8.
    const std::string& raiz() const { return raiz_; }
    // The APPDATA folder set for the test.
    std::string appdata() const;

    // What start-up does before it writes anything: the process-wide values, the data
    // folder, the catalogue and the shared state.
    void preparar_agente() const;

    // The log file's messages, without their time stamps.
    std::vector<std::string> mensagens_log() const;

private:
    std::string raiz_;
};

// Environment variables of the test process (and of the programs it starts).
void definir_variavel(const std::string& nome, const std::string& valor);
void remover_variavel(const std::string& nome);

// The messages of a log file, without their time stamps.
std::vector<std::string> mensagens_de(const std::string& arquivo_log);

std::string ler_arquivo(const std::string& caminho_utf8);
void escrever_arquivo(const std::string& caminho_utf8, const std::string& conteudo);

// The folder of the running test executable, UTF-8.
std::string pasta_do_teste();

}  // namespace halvora::teste
