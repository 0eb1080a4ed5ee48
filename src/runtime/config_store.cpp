/*
 * Builds the default settings, loads the file over them and saves them back. carregar_config takes
 * the object from ler_arquivo_config, adds each missing default key and turns both password keys
 * back into clear text, using empty text for a value that cannot be recovered. salvar_config does
 * the reverse: it keeps a damaged file aside, protects each password whatever its JSON type,
 * adapts line ends to the platform and writes the file atomically. The helpers at the end read
 * flags and texts from a record in which a hand edit may have left any type.
 */
#include "runtime/config_store.h"

#include "platform/atomic_file.h"
#include "runtime/config_file.h"
#include "platform/environment.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/protected_password.h"
#include "runtime/utf8_path.h"

#include <mutex>
#include <optional>
#include <set>

namespace halvora {

namespace {

// The two keys that are protected on save and turned back to clear text on load.
constexpr const char* SENHAS[] = {"senha_rede", "compactar_senha"};

// A protected value this account cannot turn back is used as empty and logged once per value,
// naming the key only (loads happen every 20 seconds).
std::string senha_em_claro(const char* chave, const std::string& armazenada) {
    // On success it returns at once and never takes the lock.
    if (auto clara = recuperar_senha(armazenada)) return std::move(*clara);
    static std::mutex trava;
    static std::set<std::string> relatadas;
    std::lock_guard lk(trava);
    // The key and the stored value are remembered together, so each distinct bad value logs once,
    // and a new stored value for the same key logs again.
    if (relatadas.insert(std::string(chave) + '\n' + armazenada).second)
        log(std::string("A senha salva em '") + chave +
            "' não pôde ser recuperada (protegida por outra conta, chave ausente ou valor danificado); "
            "usando senha vazia.");
    return {};
}

}  // namespace

Config config_padrao() {
    Config c = Config::object();
    c["modo_agendamento"] = "1";
    c["hora1"] = "08";
    c["minuto1"] = "00";
    c["hora2"] = "12";
    c["minuto2"] = "00";
    c["agendar_tipo"] = "diario";
    c["dia_seg"] = 1;
    c["dia_ter"] = 1;
    c["dia_qua"] = 1;
    c["dia_qui"] = 1;
    c["dia_sex"] = 1;
    c["dia_sab"] = 0;
    c["dia_dom"] = 0;
    c["selecao_todos"] = 0;
    c["selecao_word"] = 1;
    c["selecao_excel"] = 1;
    c["selecao_pdf"] = 1;
    c["selecao_imagem"] = 0;
    c["selecao_banco"] = 0;
    c["selecao_zip"] = 0;
    c["pasta_rede"] = "";
    c["usuario_rede"] = "";
    c["senha_rede"] = "";
    c["local_ativo"] = 0;
    // These two defaults are computed from the home folder and from APPDATA_DIR at the moment of
    // the call.
    c["local_pasta"] = juntar_caminho(plataforma::pasta_inicial(), "BackupLocal");
    c["compactar_ativo"] = 0;
    c["compactar_senha"] = "";
    // Stored as a number, unlike the hour and minute fields, which are text.
    c["tamanho_max_mb"] = MAX_FILE_SIZE_MB;
    c["gdrive_ativo"] = 0;
    c["gdrive_credentials"] = juntar_caminho(APPDATA_DIR, "service_account.json");
    c["gdrive_folder_id"] = "";
    c["desenvolvedor"] = "Velkaris";
    c["manter_backups"] = 0;
    c["executar_perdido"] = 0;
    return c;
}

Config carregar_config() {
    std::optional<Config> lido = ler_arquivo_config();
    if (!lido) return config_padrao();
    Config cfg = std::move(*lido);

    const Config padrao = config_padrao();
    // Only absent keys are filled. A present key of the wrong type, such as "hora1": 8, stays as
    // it is, and keys unknown to the defaults are kept.
    for (const auto& [chave, valor] : padrao.items()) {
        if (!cfg.contains(chave)) cfg[chave] = valor;
    }
    for (const char* chave : SENHAS) {
        // After the merge both keys exist; a value that is not a string is left untouched here.
        if (cfg[chave].is_string()) cfg[chave] = senha_em_claro(chave, cfg[chave].get<std::string>());
    }
    return cfg;
}

std::string texto_config(const Config& cfg) { return cfg.dump(4, ' ', false); }

void salvar_config(const Config& cfg) {
    try {
        guardar_config_danificada();
        // A copy, so the caller's record keeps its clear passwords.
        Config gravar = cfg;
        for (const char* chave : SENHAS) {
            if (!gravar.contains(chave)) continue;
            // A hand-edited number or other non-text value is a password too: never in clear.
            const Config& valor = gravar[chave];
            // For example, a hand-edited 1234 becomes the text "1234" before it is protected, and
            // null becomes empty.
            const std::string senha = valor.is_string() ? valor.get<std::string>()
                                      : valor.is_null() ? std::string()
                                                        : valor.dump();
            // An empty password is written as empty text, without protection.
            gravar[chave] = senha.empty() ? senha : proteger_senha(senha);
        }
        std::string texto = texto_config(gravar);
        // The dump escapes newlines inside strings, so only the line breaks between elements are
        // replaced.
        if (std::string(plataforma::FIM_DE_LINHA) != "\n") {
            std::string adaptado;
            for (char c : texto) {
                if (c == '\n') adaptado += plataforma::FIM_DE_LINHA;
                else adaptado += c;
            }
            texto.swap(adaptado);
        }
        plataforma::gravar_arquivo_atomico(CONFIG_FILE, texto);
        log("Configuração salva com sucesso.");
    } catch (const std::exception& e) {
        log(std::string("Erro ao salvar config: ") + e.what());
    }
}

// For example, the text "0" counts as on, while 0.0 and an empty list count as off.
bool flag_ligada(const Config& valor) {
    if (valor.is_null()) return false;
    if (valor.is_boolean()) return valor.get<bool>();
    if (valor.is_number_integer()) return valor.get<long long>() != 0;
    if (valor.is_number()) return valor.get<double>() != 0.0;
    if (valor.is_string()) return !valor.get_ref<const std::string&>().empty();
    if (valor.is_array() || valor.is_object()) return !valor.empty();
    return true;
}

bool igual_a_um(const Config& valor) {
    if (valor.is_boolean()) return valor.get<bool>();
    // 1.0 matches, while 2 and the text "1" do not.
    return valor.is_number() && valor.get<double>() == 1.0;
}

std::string texto_ou_vazio(const Config& cfg, const char* chave) {
    const auto it = cfg.find(chave);
    // A present value that is not a string, such as a number, also gives empty text.
    if (it == cfg.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace halvora
