// The maximum file size dialog.
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal_frame.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace halvora::ui {

namespace {

// The backup run turns the limit into bytes (× 1,048,576) in a signed 64-bit integer.
constexpr long long MAIOR_TAMANHO_MB = std::numeric_limits<long long>::max() / (1024 * 1024);

// A whole number above 0 within MAIOR_TAMANHO_MB: ASCII digits, an optional sign, blanks around.
std::optional<long long> ler_tamanho_mb(const QString& texto) {
    const std::string s = texto.trimmed().toStdString();
    std::string_view digitos = s;
    bool negativo = false;
    if (!digitos.empty() && (digitos.front() == '+' || digitos.front() == '-')) {
        negativo = digitos.front() == '-';
        digitos.remove_prefix(1);
    }
    if (digitos.empty() || !std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long mb = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), mb);
    if (erro != std::errc() || fim != digitos.data() + digitos.size()) return std::nullopt;
    if (negativo || mb <= 0 || mb > MAIOR_TAMANHO_MB) return std::nullopt;
    return mb;
}

}  // namespace

void abrir_config_tamanho() {
    auto cfg = std::make_shared<Config>(carregar_config());
    auto entry_tam = std::make_shared<QLineEdit*>(nullptr);
    auto salvar_tam = [cfg, entry_tam] {
        const auto mb = ler_tamanho_mb((*entry_tam)->text());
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
