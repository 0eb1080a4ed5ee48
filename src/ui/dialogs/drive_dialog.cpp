// The Google Drive dialog.
#include "destinations/gdrive.h"
#include "runtime/app_state.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal_frame.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <memory>

namespace halvora::ui {

namespace {

struct CamposDrive {
    QCheckBox* ativo_var = nullptr;
    QLineEdit* entry_folder_id = nullptr;
};

bool salvar_drive(Config& cfg, const CamposDrive& c) {
    cfg["gdrive_ativo"] = c.ativo_var->isChecked() ? 1 : 0;
    cfg["gdrive_folder_id"] = valor_texto(c.entry_folder_id->text());
    salvar_config(cfg);
    return true;
}

// Runs on the test's worker thread, after the dialog saved what it shows (so the test always
// tries that), on its own copy of the record.
bool testar_drive(const Config cfg) {
    if (!GDRIVE_DISPONIVEL) return false;
    const ServicoDrivePtr servico = obter_servico_gdrive(cfg);
    if (!servico) return false;
    const QString folder_id = texto_do_valor(cfg, "gdrive_folder_id").trimmed();
    if (folder_id.isEmpty()) return false;
    return consultar_pasta_no_drive(*servico, folder_id.toStdString());
}

}  // namespace

void abrir_config_google_drive() {
    auto cfg = std::make_shared<Config>(carregar_config());
    auto campos = std::make_shared<CamposDrive>();
    auto* dlg = _criar_modal(
        janela.load(), QStringLiteral("Configurar Google Drive"), QStringLiteral("450x420"),
        [cfg, campos] { return salvar_drive(*cfg, *campos); }, [cfg] { return testar_drive(*cfg); });
    dlg->preparar_teste = [cfg, campos] { salvar_drive(*cfg, *campos); };

    dlg->adicionar(titulo(QStringLiteral("Configurações do Google Drive"), dlg), Posicao::centro, {0, 0, 10, 10});
    campos->ativo_var = caixa(QStringLiteral("Ativar envio de backup para Google Drive"),
                              flag_ligada(valor_de(*cfg, "gdrive_ativo")), dlg);
    campos->ativo_var->setObjectName(QStringLiteral("ativo_var"));
    campos->ativo_var->setFont(fonte(14));
    dlg->adicionar(campos->ativo_var, Posicao::esquerda, {30, 30, 10, 10});
    dlg->adicionar(rotulo(QStringLiteral("Arquivo de credencial (JSON) Service Account:"), TEXT_COLOR, dlg),
                   Posicao::esquerda, {30, 30, 0, 0});
    // Shown only: the key file's path changes by editing the settings file.
    auto* local = rotulo(QStringLiteral("Local: ") + texto_do_valor(*cfg, "gdrive_credentials"),
                         QStringLiteral("#666666"), dlg);
    local->setObjectName(QStringLiteral("label_credenciais"));
    // A path in the data folder is often wider than the dialog: wrap it rather than cut it.
    local->setWordWrap(true);
    dlg->adicionar(local, Posicao::largura_total, {30, 30, 0, 10});
    auto* legenda = rotulo(QStringLiteral("ID da pasta destino no Google Drive:"), TEXT_COLOR, dlg);
    legenda->setFont(fonte(12));
    dlg->adicionar(legenda, Posicao::esquerda, {30, 30, 0, 0});
    campos->entry_folder_id = entrada(texto_do_valor(*cfg, "gdrive_folder_id"), 380, false, dlg);
    campos->entry_folder_id->setObjectName(QStringLiteral("entry_folder_id"));
    dlg->adicionar(campos->entry_folder_id, Posicao::centro, {30, 30, 5, 5});
}

}  // namespace halvora::ui
