/*
 * Sends a finished backup to the Google Drive folder named in the settings.
 * enviar_pasta_para_gdrive trims the folder id and builds a ServicoDrive through
 * construir_servico. It then uploads a .zip as one file, or creates a sub-folder named after the
 * local folder and uploads every regular file of the tree into it. Failures are logged and
 * returned as false or nullopt.
 */
#include "destinations/gdrive.h"

#include "backup/folder_walk.h"
#include "destinations/drive_service.h"
#include "platform/file_copy.h"
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/log_text.h"
#include "runtime/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace halvora {

namespace fs = std::filesystem;

namespace {

constexpr char CONCLUIDO[] = "Envio para Google Drive concluído.";

std::string aparar(const std::string& s) {
    constexpr char ESPACOS[] = " \t\n\r\f\v";
    const size_t inicio = s.find_first_not_of(ESPACOS);
    // An empty or all-whitespace string gives an empty result. Otherwise " \tabc\n" gives "abc".
    if (inicio == std::string::npos) return {};
    return s.substr(inicio, s.find_last_not_of(ESPACOS) - inicio + 1);
}

// A value that is there but is not text ends the backup run's guarded section, as any
// settings value of an unexpected kind does; a missing key counts as empty.
std::string texto_aparado(const Config& cfg, const char* chave) {
    const auto it = cfg.find(chave);
    if (it == cfg.end()) return {};
    if (!it->is_string())
        throw std::runtime_error(std::string("o valor de '") + chave + "' nas configurações não é um texto");
    return aparar(it->get<std::string>());
}

std::string ultimo_elemento(const std::string& p) {
    const size_t barra = p.find_last_of("\\/");
    return barra == std::string::npos ? p : p.substr(barra + 1);
}

bool e_arquivo_zip(std::string p) {
    // The string is lowercased on its own copy, so "Backup.ZIP" also counts as an archive.
    std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
    return p.ends_with(".zip");
}

// The steps of service creation; only a key path that is not text escapes as an exception.
ServicoDrivePtr construir_servico(const Config& cfg) {
    if (!GDRIVE_DISPONIVEL) {
        log("Google Drive não disponível: bibliotecas não instaladas.");
        return nullptr;
    }
    const std::string cred_path = texto_aparado(cfg, "gdrive_credentials");
    std::error_code ec;
    // With the error_code overload, exists does not throw. A path that cannot be examined is
    // logged as not found.
    if (cred_path.empty() || !fs::exists(caminho(cred_path), ec)) {
        log("Arquivo de credencial do Google Drive não encontrado: " + cred_path);
        return nullptr;
    }
    try {
        // A failed key read, endpoint check or token fetch throws from the constructor. The
        // failure is logged here and the caller gets null.
        return ServicoDrivePtr(new ServicoDrive(cred_path));
    } catch (const std::exception& e) {
        log(std::string("Erro ao criar serviço Google Drive: ") + e.what());
        return nullptr;
    }
}

}  // namespace

void ServicoDriveDeleter::operator()(ServicoDrive* s) const { delete s; }

// The settings dialog gets a logged failure, never an exception.
ServicoDrivePtr obter_servico_gdrive(const Config& cfg) {
    try {
        return construir_servico(cfg);
    } catch (const std::exception& e) {
        log(std::string("Erro ao criar serviço Google Drive: ") + e.what());
        return nullptr;
    }
}

std::optional<std::string> criar_pasta_no_drive(ServicoDrive& service, const std::string& parent_id,
                                                const std::string& nome) {
    try {
        const std::string id = texto_ou_vazio(service.criar_pasta(parent_id, nome), "id");
        // A reply with no id, or an empty one, counts as a failure.
        if (id.empty()) return std::nullopt;
        return id;
    } catch (const std::exception& e) {
        log(std::string("Erro ao criar pasta no Drive: ") + e.what());
        return std::nullopt;
    }
}

bool consultar_pasta_no_drive(ServicoDrive& service, const std::string& folder_id) {
    try {
        // Only success matters here: the reply is dropped, and any exception, such as an unknown
        // id or a network error, gives false.
        service.consultar(folder_id, "id, name");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool enviar_pasta_para_gdrive(const std::string& caminho_local, const Config& cfg) {
    // A missing gdrive_ativo is taken as 0. When the upload is off, the function returns true, so
    // having nothing to send is not a failure.
    if (!flag_ligada(cfg.value("gdrive_ativo", Config(0)))) return true;
    const std::string folder_id = texto_aparado(cfg, "gdrive_folder_id");
    if (folder_id.empty()) {
        log("Google Drive ativo, mas 'gdrive_folder_id' não configurado.");
        return false;
    }
    const ServicoDrivePtr service = construir_servico(cfg);
    if (!service) return false;

    // The choice rests on the name alone: a .zip goes straight into the configured folder, with no
    // sub-folder.
    if (e_arquivo_zip(caminho_local)) {
        const std::string nome_arquivo = ultimo_elemento(caminho_local);
        log("Enviando arquivo ZIP para o Google Drive: " + nome_arquivo);
        try {
            service->enviar_arquivo(caminho_local, nome_arquivo, folder_id);
            log(CONCLUIDO);
            return true;
        } catch (const std::exception& e) {
            log("Erro ao enviar arquivo '" + caminho_local + "' para o Drive: " + e.what());
            return false;
        }
    }

    log("Enviando arquivos de pasta para o Google Drive...");
    // Trailing separators are stripped first, so "/dest/Execucao/" names the sub-folder "Execucao"
    // rather than an empty name.
    std::string sem_separador = caminho_local;
    while (!sem_separador.empty() && (sem_separador.back() == '/' || sem_separador.back() == '\\'))
        sem_separador.pop_back();
    const std::string nome_pasta_backup = ultimo_elemento(sem_separador);
    const std::optional<std::string> subpasta = criar_pasta_no_drive(*service, folder_id, nome_pasta_backup);
    if (!subpasta) {
        log("Não foi possível criar subpasta de backup no Drive.");
        return false;
    }
    // The Drive copy is flat: every file of the tree lands in the one new sub-folder. Only
    // regular files go: a link planted in a shared destination is never followed.
    bool todos_enviados = true;
    const auto enviar = [&](const fs::path&, const fs::directory_entry& arquivo) {
        const std::string caminho_arquivo = texto(arquivo.path());
        if (!plataforma::arquivo_comum_sem_link(arquivo.path())) {
            log("Ignorado no envio ao Drive (não é um arquivo comum): " + texto_externo(caminho_arquivo));
            return;
        }
        try {
            service->enviar_arquivo(caminho_arquivo, texto(arquivo.path().filename()), *subpasta);
        } catch (const std::exception& e) {
            log("Erro ao enviar arquivo '" + texto_externo(caminho_arquivo) + "' para o Drive: " + e.what());
            todos_enviados = false;
        }
    };
    percorrer_pasta(caminho(caminho_local), {}, enviar, Percurso::destino);
    // This line is logged even when some uploads failed; only the return value tells.
    log(CONCLUIDO);
    return todos_enviados;
}

}  // namespace halvora
