// The compaction, network share and local folder dialogs.
#include "destinations/network_share.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/folder_picker.h"
#include "ui/dialogs/modal_frame.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <QDir>

#include <memory>

namespace halvora::ui {

namespace {

// Holds the widgets the save callbacks read. Each dialog fills only the fields it builds and
// leaves the others null.
struct Campos {
    QCheckBox* ativo_var = nullptr;
    QLineEdit* entry_pasta = nullptr;
    QLineEdit* entry_user = nullptr;
    QLineEdit* entry_senha = nullptr;
};

template <typename W>
W* nomeado(W* w, const char* nome) {
    // Sets the object name and returns the same pointer, so a constructor call can be wrapped
    // inline.
    w->setObjectName(QString::fromLatin1(nome));
    return w;
}

// A chosen folder replaces the entry's whole text; a cancelled picker leaves it alone.
void selecionar_pasta(QLineEdit* entry_pasta) {
    // The picker opens at the entry's current text, over the entry's own top-level window.
    const QString escolhida = escolher_pasta(entry_pasta->window(), entry_pasta->text());
    // On Windows the separators become backslashes; on other systems the path is unchanged.
    if (!escolhida.isEmpty()) entry_pasta->setText(QDir::toNativeSeparators(escolhida));
}

}  // namespace

void abrir_config_compactacao() {
    // cfg and campos are shared, so the save callback's copies stay valid after this function
    // returns. The callback writes into this same loaded record, so keys the dialog does not touch
    // are saved back unchanged.
    auto cfg = std::make_shared<Config>(carregar_config());
    auto campos = std::make_shared<Campos>();
    // Writes the checkbox as 1 or 0 and the password through valor_texto, then saves the whole
    // record.
    auto salvar_compactacao = [cfg, campos] {
        (*cfg)["compactar_ativo"] = campos->ativo_var->isChecked() ? 1 : 0;
        (*cfg)["compactar_senha"] = valor_texto(campos->entry_senha->text());
        salvar_config(*cfg);
        return true;
    };
    // The dialog exists before its fields; the save callback reaches the fields only through
    // campos, which the lines below fill in.
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Compactação do Backup (ZIP)"), QStringLiteral("450x300"),
                             salvar_compactacao);

    dlg->adicionar(titulo(QStringLiteral("Configurações de Compactação"), dlg), Posicao::centro, {0, 0, 10, 10});
    campos->ativo_var = nomeado(caixa(QStringLiteral("Ativar Compactação em ZIP (Exclui pasta original)"),
                                      flag_ligada(valor_de(*cfg, "compactar_ativo")), dlg),
                                "ativo_var");
    campos->ativo_var->setFont(fonte(14));
    dlg->adicionar(campos->ativo_var, Posicao::esquerda, {30, 30, 10, 10});
    dlg->adicionar(rotulo(QStringLiteral("Senha para Compactação:"), TEXT_COLOR, dlg), Posicao::esquerda, {30, 30, 10, 0});
    // true is the mask flag, the same one the network Senha field uses.
    campos->entry_senha = nomeado(entrada(texto_do_valor(*cfg, "compactar_senha"), 380, true, dlg), "entry_senha");
    dlg->adicionar(campos->entry_senha, Posicao::centro, {30, 30, 5, 5});
    dlg->adicionar(rotulo(QStringLiteral("A criptografia ZIP exige bibliotecas externas não incluídas."),
                          QStringLiteral("orange"), dlg),
                   Posicao::centro, {0, 0, 5, 5});
}

void abrir_config_rede() {
    auto cfg = std::make_shared<Config>(carregar_config());
    auto campos = std::make_shared<Campos>();
    // The three share fields are saved as typed; unlike local_pasta, they are not trimmed.
    auto salvar_rede = [cfg, campos] {
        (*cfg)["pasta_rede"] = valor_texto(campos->entry_pasta->text());
        (*cfg)["usuario_rede"] = valor_texto(campos->entry_user->text());
        (*cfg)["senha_rede"] = valor_texto(campos->entry_senha->text());
        salvar_config(*cfg);
        return true;
    };
    // Tries the values last saved, as the share connection reads them from the file.
    auto testar_rede = [] { return testar_conexao_rede(); };
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Configurações de Rede"), QStringLiteral("400x350"),
                             salvar_rede, testar_rede);

    // Adds a centered label and a 350-wide entry loaded from chave, names the entry and returns it
    // for campos. Its captures by reference are used only while this function runs.
    const auto campo = [&](const char* legenda, const char* chave, const char* nome, bool mascarada) {
        dlg->adicionar(rotulo(QString::fromUtf8(legenda), TEXT_COLOR, dlg), Posicao::centro, {0, 0, 5, 5});
        auto* e = nomeado(entrada(texto_do_valor(*cfg, chave), 350, mascarada, dlg), nome);
        dlg->adicionar(e, Posicao::centro);
        return e;
    };
    campos->entry_pasta = campo("Pasta de Rede (UNC):", "pasta_rede", "entry_pasta", false);
    campos->entry_user = campo("Usuário:", "usuario_rede", "entry_user", false);
    campos->entry_senha = campo("Senha:", "senha_rede", "entry_senha", true);
}

void abrir_config_local() {
    auto cfg = std::make_shared<Config>(carregar_config());
    auto campos = std::make_shared<Campos>();
    // The checkbox can store only 1 or 0, and 1 is the value the igual_a_um reading below treats
    // as on.
    auto salvar_local = [cfg, campos] {
        (*cfg)["local_ativo"] = campos->ativo_var->isChecked() ? 1 : 0;
        (*cfg)["local_pasta"] = valor_texto(campos->entry_pasta->text().trimmed());
        salvar_config(*cfg);
        return true;
    };
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Configurações de Backup Local"), QStringLiteral("420x300"),
                             salvar_local);

    dlg->adicionar(titulo(QStringLiteral("Backup Local"), dlg), Posicao::centro, {0, 0, 10, 10});
    // Shown as the backup reads it: only 1 turns the local destination on.
    campos->ativo_var = nomeado(caixa(QStringLiteral("Ativar Backup para Pasta Local"),
                                      igual_a_um(valor_de(*cfg, "local_ativo")), dlg),
                                "ativo_var");
    dlg->adicionar(campos->ativo_var, Posicao::esquerda, {30, 30, 5, 5});
    dlg->adicionar(rotulo(QStringLiteral("Pasta de Destino Local:"), TEXT_COLOR, dlg), Posicao::esquerda, {30, 30, 0, 0});
    campos->entry_pasta = nomeado(entrada(texto_do_valor(*cfg, "local_pasta"), 380, false, dlg), "entry_pasta");
    dlg->adicionar(campos->entry_pasta, Posicao::centro, {0, 0, 5, 5});

    auto* escolher = botao(QStringLiteral("Selecionar Pasta"), dlg);
    // Captures only the entry pointer; with dlg as the connection's context, the connection ends
    // when the dialog is destroyed.
    QObject::connect(escolher, &QPushButton::clicked, dlg, [entry = campos->entry_pasta] { selecionar_pasta(entry); });
    dlg->adicionar(escolher, Posicao::centro, {0, 0, 5, 5});
}

}  // namespace halvora::ui
