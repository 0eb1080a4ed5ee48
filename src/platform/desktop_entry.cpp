#include "platform/desktop_entry.h"

#include <string_view>

namespace halvora::plataforma {

namespace {

// The general escapes of a string value: a backslash doubled, and the control characters
// that would otherwise end the line (and let a path write keys of its own) as \n, \r, \t.
std::string escapar_valor(const std::string& texto) {
    std::string saida;
    for (char c : texto) {
        switch (c) {
            case '\\': saida += "\\\\"; break;
            case '\n': saida += "\\n"; break;
            case '\r': saida += "\\r"; break;
            case '\t': saida += "\\t"; break;
            default: saida += c;
        }
    }
    return saida;
}

// One argument of Exec=: in double quotes, with ", `, $ and \ escaped by a backslash and a
// literal % written %% (field codes are expanded after the quotes are undone). The general
// escapes are applied on top, so a backslash in the path becomes four in the file.
std::string citar_exec(const std::string& caminho) {
    std::string citado = "\"";
    for (char c : caminho) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
        citado += c;
        if (c == '%') citado += '%';
    }
    citado += '"';
    return escapar_valor(citado);
}

std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

EntradaDesligada ler_entrada_desligada(const std::string& texto) {
    EntradaDesligada desligada;
    bool no_grupo = false;
    std::string_view resto(texto);
    while (!resto.empty()) {
        const auto fim = resto.find('\n');
        const std::string_view linha = aparar(resto.substr(0, fim));
        resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
        if (linha.empty() || linha.front() == '#') continue;
        if (linha.front() == '[') {
            no_grupo = linha == "[Desktop Entry]";
            continue;
        }
        const auto igual = linha.find('=');
        if (!no_grupo || igual == std::string_view::npos) continue;
        const std::string_view chave = aparar(linha.substr(0, igual));
        const std::string_view valor = aparar(linha.substr(igual + 1));
        if (chave == "Hidden") desligada.oculta = valor == "true";
        if (chave == "X-GNOME-Autostart-enabled") desligada.gnome_desligada = valor == "false";
    }
    return desligada;
}

std::string montar_entrada_autostart(const std::string& executavel, const std::string& pasta_trabalho,
                                     const EntradaDesligada& desligada) {
    std::string entrada =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Halvora Backup Agent\n"
        "Exec=" + citar_exec(executavel) + " --silent\n";
    if (!pasta_trabalho.empty()) entrada += "Path=" + escapar_valor(pasta_trabalho) + "\n";
    entrada += "Terminal=false\n";
    if (desligada.oculta) entrada += "Hidden=true\n";
    entrada += std::string("X-GNOME-Autostart-enabled=") + (desligada.gnome_desligada ? "false" : "true") + "\n";
    return entrada;
}

}  // namespace halvora::plataforma
