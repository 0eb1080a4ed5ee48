// The maximum file size dialog.
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal_frame.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <limits>
#include <memory>

namespace halvora::ui {

namespace {

// The backup run turns the limit into bytes (× 1,048,576) in a signed 64-bit integer.
constexpr long long MAIOR_TAMANHO_MB = std::numeric_limits<long long>::max() / (1024 * 1024);


}  // namespace

// Opens a dialog with one field and no Testar Conexão button, since no test operation is passed.
void abrir_config_tamanho() {
    auto cfg = std::make_shared<Config>(carregar_config());
    // A shared slot for the entry, because the save lambda is built before the entry exists and
    // must see it once it is set below.
    auto entry_tam = std::make_shared<QLineEdit*>(nullptr);
    auto salvar_tam = [cfg, entry_tam] {
        // Accepts 1 up to MAIOR_TAMANHO_MB: "0", "-5" or "1.5" fail the save and show the error
        // status, so a zero limit cannot be stored.
        const auto mb = ler_inteiro((*entry_tam)->text(), 1, MAIOR_TAMANHO_MB);
        if (!mb) return false;
        (*cfg)["tamanho_max_mb"] = *mb;
        salvar_config(*cfg);
        return true;
    };
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Tamanho Máximo de Arquivo"), QStringLiteral("350x250"),
                             salvar_tam);

    dlg->adicionar(rotulo(QStringLiteral("Tamanho máximo por arquivo (MB):"), TEXT_COLOR, dlg), Posicao::centro,
                   {0, 0, 10, 10});
    *entry_tam = entrada(texto_do_valor(*cfg, "tamanho_max_mb"), 150, false, dlg);
    (*entry_tam)->setObjectName(QStringLiteral("entry_tam"));
    (*entry_tam)->setAlignment(Qt::AlignCenter);
    dlg->adicionar(*entry_tam, Posicao::centro);
}

}  // namespace halvora::ui
