#include "runtime/config_file.h"

#include "platform/bounded_read.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace halvora {

namespace fs = std::filesystem;

namespace {

struct Exame {
    enum class Estado { ausente, valido, danificado };
    Estado estado = Estado::ausente;
    Config registro;
    std::string motivo;
    // Tells one damaged state from another, so each is logged once.
    std::string assinatura;
};

Exame danificado(std::string motivo, const std::string& bytes = {}) {
    Exame e;
    e.estado = Exame::Estado::danificado;
    e.assinatura = motivo + '\n' + std::to_string(bytes.size()) + ':' + std::to_string(std::hash<std::string>{}(bytes));
    e.motivo = std::move(motivo);
    return e;
}

bool comeca_com(const std::string& s, const char* prefixo) { return s.rfind(prefixo, 0) == 0; }

Exame examinar() {
    auto lido = plataforma::ler_arquivo_limitado(CONFIG_FILE, LIMITE_ARQUIVO_CONFIG);
    if (lido.estado == plataforma::LeituraLimitada::Estado::ausente) return {};
    if (lido.estado == plataforma::LeituraLimitada::Estado::falhou) return danificado(lido.erro);
    const std::string& bytes = lido.conteudo;
    if (bytes.empty()) return danificado("arquivo vazio");
    // The parser would skip a UTF-8 mark silently; the file format has none.
    if (comeca_com(bytes, "\xEF\xBB\xBF")) return danificado("começa com uma marca de ordem de bytes (BOM)", bytes);
    if (comeca_com(bytes, "\xFF\xFE") || comeca_com(bytes, "\xFE\xFF"))
        return danificado("codificado em UTF-16, não em UTF-8", bytes);
    // Checked before parsing: copying or freeing a very deep value recurses once per level.
    if (profundidade_json(bytes) > LIMITE_NIVEIS_JSON)
        return danificado("mais de " + std::to_string(LIMITE_NIVEIS_JSON) + " níveis de listas e objetos", bytes);
    Exame e;
    try {
        e.registro = Config::parse(bytes);
    } catch (const Config::parse_error& erro) {
        // The position only: the parser's own text quotes the file, which may hold a password.
        return danificado("não é um JSON válido em UTF-8 (byte " + std::to_string(erro.byte) + ")", bytes);
    } catch (const Config::exception&) {
        // A number beyond any double, for instance.
        return danificado("não é um JSON válido em UTF-8", bytes);
    }
    if (!e.registro.is_object()) return danificado("o conteúdo não é um objeto JSON", bytes);
    e.estado = Exame::Estado::valido;
    return e;
}

// The damaged state last logged; empty while the file is fine.
std::mutex trava_relato;
std::string ultimo_relato;

void relatar(const Exame& e) {
    std::lock_guard lk(trava_relato);
    if (e.estado != Exame::Estado::danificado) {
        ultimo_relato.clear();
        return;
    }
    const std::string relato = CONFIG_FILE + '\n' + e.assinatura;
    if (relato == ultimo_relato) return;
    ultimo_relato = relato;
    log("Arquivo de configurações danificado (" + CONFIG_FILE + ": " + e.motivo + "); usando os valores padrão.");
}

}  // namespace

Config json_limitado(const std::string& texto, int limite) {
    if (profundidade_json(texto) > limite) return Config(Config::value_t::discarded);
    return Config::parse(texto, nullptr, false);
}

int profundidade_json(const std::string& texto) {
    int nivel = 0, maximo = 0;
    bool em_texto = false, escapado = false;
    for (const char c : texto) {
        if (em_texto) {
            if (escapado) escapado = false;
            else if (c == '\\') escapado = true;
            else if (c == '"') em_texto = false;
        } else if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            maximo = std::max(maximo, ++nivel);
        } else if ((c == ']' || c == '}') && nivel > 0) {
            --nivel;
        }
    }
    return maximo;
}

std::optional<Config> ler_arquivo_config() {
    try {
        Exame e = examinar();
        relatar(e);
        if (e.estado != Exame::Estado::valido) return std::nullopt;
        return std::move(e.registro);
    } catch (const std::exception&) {
        // Out of memory while parsing a file under the size limit: still only defaults.
        return std::nullopt;
    }
}

void guardar_config_danificada() {
    const Exame e = examinar();
    if (e.estado != Exame::Estado::danificado) return;
    std::error_code ec;
    // A folder or a FIFO holds nothing to keep (and a folder makes the save fail anyway).
    if (!fs::is_regular_file(fs::symlink_status(caminho(CONFIG_FILE), ec))) return;
    for (int n = 0; n < 1000; ++n) {
        const std::string copia = CONFIG_FILE + ".danificado" + (n ? "." + std::to_string(n) : std::string());
        if (fs::symlink_status(caminho(copia), ec).type() != fs::file_type::not_found) continue;
        fs::rename(caminho(CONFIG_FILE), caminho(copia), ec);
        if (ec) break;
        log("Arquivo de configurações danificado guardado como " + copia + ".");
        return;
    }
    throw std::runtime_error("não foi possível guardar o arquivo danificado " + CONFIG_FILE +
                             (ec ? ": " + ec.message() : std::string()));
}

}  // namespace halvora
