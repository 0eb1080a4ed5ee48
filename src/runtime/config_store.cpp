#include "runtime/config_store.h"

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/protected_password.h"
#include "runtime/utf8_path.h"

#include <fstream>
#include <iterator>

namespace halvora {

namespace {

constexpr const char* SENHAS[] = {"senha_rede", "compactar_senha"};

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
    c["local_pasta"] = juntar_caminho(plataforma::pasta_inicial(), "BackupLocal");
    c["compactar_ativo"] = 0;
    c["compactar_senha"] = "";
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
    std::string bytes;
    {
        std::ifstream f(caminho(CONFIG_FILE), std::ios::binary);
        if (!f) return config_padrao();
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (f.bad()) return config_padrao();
    }
    // A byte-order mark makes the file unreadable, as the parser would skip it silently.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return config_padrao();

    Config cfg = Config::parse(bytes, nullptr, false);
    if (cfg.is_discarded() || !cfg.is_object()) return config_padrao();

    const Config padrao = config_padrao();
    for (const auto& [chave, valor] : padrao.items()) {
        if (!cfg.contains(chave)) cfg[chave] = valor;
    }
    for (const char* chave : SENHAS) {
        if (cfg[chave].is_string()) cfg[chave] = desproteger_senha(cfg[chave].get<std::string>());
    }
    return cfg;
}

std::string texto_config(const Config& cfg) { return cfg.dump(4, ' ', false); }

void salvar_config(const Config& cfg) {
    try {
        Config gravar = cfg;
        for (const char* chave : SENHAS) {
            if (!gravar.contains(chave) || !gravar[chave].is_string()) continue;
            const std::string senha = gravar[chave].get<std::string>();
            if (!senha.empty()) gravar[chave] = proteger_senha(senha);
        }
        std::string texto = texto_config(gravar);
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
    return valor.is_number() && valor.get<double>() == 1.0;
}

std::string texto_ou_vazio(const Config& cfg, const char* chave) {
    const auto it = cfg.find(chave);
    if (it == cfg.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace halvora
