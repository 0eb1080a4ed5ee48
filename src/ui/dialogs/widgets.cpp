/*
 * Builds the small widgets and layouts the dialogs are made of, and parses field text. Rows are
 * stacked by empilhar into a column from nova_coluna, whose final stretch keeps each new row below
 * the earlier ones and pushes spare height to the bottom. Colours go through the palette, and
 * masked entries share one proxy style that sets the mask character.
 */
#include "ui/dialogs/widgets.h"

#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace halvora::ui {

namespace {

// The application's style with "*" as the mask character. A style sheet property cannot do
// this: once an owning window carries a style sheet, the platform's bullet wins again.
class EstiloSenha : public QProxyStyle {
public:
    int styleHint(StyleHint dica, const QStyleOption* opcao, const QWidget* w, QStyleHintReturn* r) const override {
        if (dica == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(dica, opcao, w, r);
    }
};

// One instance serves every masked entry, parented to the application so it lives until the
// application ends; the QPointer turns null if it is deleted, and the next call builds a new one.
QStyle* estilo_senha() {
    static QPointer<EstiloSenha> estilo;
    if (!estilo) {
        estilo = new EstiloSenha;
        estilo->setParent(qApp);
    }
    return estilo;
}

}  // namespace

// Needs a column from nova_coluna: the row goes in before its last item, the stretch. centro adds
// stretch on both sides, esquerda only on the right and largura_total none, so there the widget
// takes the whole width.
void empilhar(QVBoxLayout* coluna, QWidget* w, Posicao posicao, Margens m) {
    auto* linha = new QHBoxLayout;
    linha->setContentsMargins(m.esquerda, m.acima, m.direita, m.abaixo);
    linha->setSpacing(0);
    if (posicao == Posicao::centro) linha->addStretch();
    linha->addWidget(w);
    if (posicao != Posicao::largura_total) linha->addStretch();
    coluna->insertLayout(coluna->count() - 1, linha);
}

QVBoxLayout* nova_coluna(QWidget* dono) {
    auto* coluna = new QVBoxLayout(dono);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    coluna->addStretch();
    return coluna;
}

void pintar_texto(QWidget* w, const QString& cor) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(cor));
    w->setPalette(p);
}

// Without auto-fill the Window colour is not painted behind the widget.
void pintar_fundo(QWidget* w, const QString& cor) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(cor));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel* titulo(const QString& texto, QWidget* pai) {
    auto* l = rotulo(texto, PRIMARY_COLOR, pai);
    l->setFont(fonte(18, true));
    return l;
}

QLabel* rotulo(const QString& texto, const QString& cor, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    pintar_texto(l, cor);
    return l;
}

QCheckBox* caixa(const QString& texto, bool marcada, QWidget* pai) {
    auto* c = new QCheckBox(texto, pai);
    c->setChecked(marcada);
    pintar_texto(c, TEXT_COLOR);
    return c;
}

// Not auto-default, so Enter in a dialog's text field does not press one of these buttons.
QPushButton* botao(const QString& texto, QWidget* pai) {
    auto* b = new QPushButton(texto, pai);
    b->setMinimumWidth(100);
    b->setFixedHeight(ALTURA_BOTAO);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* entrada(const QString& texto, int largura, bool mascarada, QWidget* pai) {
    auto* e = new QLineEdit(texto, pai);
    e->setFixedWidth(largura);
    if (mascarada) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyle(estilo_senha());
    }
    return e;
}

// The sign is handled here because from_chars takes no "+": " +42 " gives 42, while "-0", "4 2",
// "", a number too large for long long or any value outside minimo..maximo give nullopt.
std::optional<long long> ler_inteiro(const QString& texto, long long minimo, long long maximo) {
    const std::string s = texto.trimmed().toStdString();
    std::string_view digitos = s;
    bool negativo = false;
    if (!digitos.empty() && (digitos.front() == '+' || digitos.front() == '-')) {
        negativo = digitos.front() == '-';
        digitos.remove_prefix(1);
    }
    if (digitos.empty() || !std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long n = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), n);
    if (erro != std::errc() || fim != digitos.data() + digitos.size()) return std::nullopt;
    if (negativo || n < minimo || n > maximo) return std::nullopt;
    return n;
}

// Null values become empty text, strings are taken as they are, and any other value uses its
// dump() text, so a stored number 30 shows as "30".
QString texto_do_valor(const Config& cfg, const char* chave) {
    const Config v = valor_de(cfg, chave);
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace halvora::ui
