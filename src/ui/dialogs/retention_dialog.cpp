// The dialog of retention (how many backups each destination keeps) and of missed slots.
#include "runtime/retention_settings.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal_frame.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <memory>

namespace halvora::ui {

namespace {

// Upper bound for the kept-backup count; ler_inteiro accepts 0 up to this value, inclusive.
constexpr long long MAIOR_MANTER = 10000;

struct Campos {
    QLineEdit* entry_manter = nullptr;
    QCheckBox* perdido_var = nullptr;
};

}  // namespace

// Loads the record once; each Salvar click writes the fields into that same copy and passes it to
// salvar_config.
void abrir_config_retencao() {
    auto cfg = std::make_shared<Config>(carregar_config());
    auto campos = std::make_shared<Campos>();
    // Built before the fields exist; it reads campos only on a Salvar click, after the opener has
    // filled them.
    auto salvar_retencao = [cfg, campos] {
        const auto manter = ler_inteiro(campos->entry_manter->text(), 0, MAIOR_MANTER);
        // Text that is not a whole number from 0 to 10000, such as "-1", "10001" or "abc", aborts
        // the save, leaving the record untouched and showing the error status; " 5 " is read as 5.
        if (!manter) return false;
        (*cfg)["manter_backups"] = *manter;
        (*cfg)["executar_perdido"] = campos->perdido_var->isChecked() ? 1 : 0;
        salvar_config(*cfg);
        return true;
    };
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Retenção e Backups Perdidos"), QStringLiteral("450x300"),
                             salvar_retencao);

    dlg->adicionar(titulo(QStringLiteral("Backups Antigos e Perdidos"), dlg), Posicao::centro, {0, 0, 10, 10});
    dlg->adicionar(rotulo(QStringLiteral("Manter os últimos N backups (0 = todos)"), TEXT_COLOR, dlg), Posicao::centro,
                   {0, 0, 10, 5});
    campos->entry_manter = entrada(texto_do_valor(*cfg, "manter_backups"), 150, false, dlg);
    campos->entry_manter->setObjectName(QStringLiteral("entry_manter"));
    campos->entry_manter->setAlignment(Qt::AlignCenter);
    dlg->adicionar(campos->entry_manter, Posicao::centro);
    // Shown as the schedule reads it: a value of the wrong kind counts as off.
    campos->perdido_var = caixa(QStringLiteral("Executar backups perdidos ao iniciar"),
                                ler_executar_perdido(*cfg).value_or(false), dlg);
    campos->perdido_var->setObjectName(QStringLiteral("perdido_var"));
    dlg->adicionar(campos->perdido_var, Posicao::esquerda, {30, 30, 20, 10});
}

}  // namespace halvora::ui
