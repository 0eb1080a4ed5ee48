#pragma once
// Small builders shared by the settings dialogs and the About window: stacking a widget with
// its margins, and the few widget kinds the dialogs repeat.
#include "runtime/config_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <optional>

namespace halvora::ui {

// The height of the theme's buttons, which the status label keeps as well.
inline constexpr int ALTURA_BOTAO = 28;

enum class Posicao { centro, esquerda, largura_total };

// Free space kept outside a widget.
struct Margens {
    int esquerda = 0;
    int direita = 0;
    int acima = 0;
    int abaixo = 0;
};

// Adds `w` below everything already in `coluna` (which ends in a stretch, so widgets stay
// packed at the top).
void empilhar(QVBoxLayout* coluna, QWidget* w, Posicao posicao, Margens margens = {});

// A column layout for `dono` with no margins or spacing of its own and a closing stretch.
QVBoxLayout* nova_coluna(QWidget* dono);

void pintar_texto(QWidget* w, const QString& cor);
void pintar_fundo(QWidget* w, const QString& cor);

// "Segoe UI" 18 bold in PRIMARY_COLOR.
QLabel* titulo(const QString& texto, QWidget* pai);
QLabel* rotulo(const QString& texto, const QString& cor, QWidget* pai);
QCheckBox* caixa(const QString& texto, bool marcada, QWidget* pai);
// A button at the theme's size and in its colours.
QPushButton* botao(const QString& texto, QWidget* pai);
// One "*" per character when masked.
QLineEdit* entrada(const QString& texto, int largura, bool mascarada, QWidget* pai);

// The stored value, or null when the record lacks the key.
inline Config valor_de(const Config& cfg, const char* chave) {
    const auto it = cfg.find(chave);
    return it == cfg.end() ? Config() : *it;
}

// A setting shown as text: strings as they are, null as empty, anything else as JSON.
QString texto_do_valor(const Config& cfg, const char* chave);

// A whole number typed in an entry, from `minimo` to `maximo`: ASCII digits with an optional
// "+", blanks around allowed; nothing for anything else ("-0" included).
std::optional<long long> ler_inteiro(const QString& texto, long long minimo, long long maximo);

// A QString stored as a UTF-8 JSON string.
inline Config valor_texto(const QString& s) { return s.toStdString(); }

}  // namespace halvora::ui
