#pragma once
// The status line (`status_var`): keeps the plain text it was given and shows it with every
// emoji sequence set in a colour emoji font as a whole. Left to font fallback, a sequence
// such as runner + zero-width joiner + female sign is split between fonts (the text font has
// the sign) and comes out as two symbols instead of one emoji.
#include <QLabel>
#include <QString>

namespace halvora::ui {

class RotuloStatus : public QLabel {
    Q_OBJECT
public:
    explicit RotuloStatus(QWidget* pai);

    void definir(const QString& texto);
    const QString& texto() const { return texto_; }

private:
    QString texto_;
};

// The text as rich text: escaped, with each emoji sequence in a span of the emoji fonts.
QString html_com_emoji(const QString& texto);

}  // namespace halvora::ui
