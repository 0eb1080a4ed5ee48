/*
 * Turns status text into rich text in which each run of emoji code points is wrapped in a span
 * naming the platform's emoji fonts. The label keeps the plain text beside the HTML it shows.
 */
#include "ui/status_label.h"

#include "platform/fonts.h"

namespace halvora::ui {

namespace {

bool pictografico(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF);
}

// Joiner, presentation selector, keycap: they belong to the emoji before them.
bool continua_emoji(char32_t c) { return c == 0x200D || c == 0xFE0F || c == 0x20E3; }

}  // namespace

QString html_com_emoji(const QString& texto) {
    QString html, emoji;
    const auto fechar_emoji = [&] {
        if (emoji.isEmpty()) return;
        html += QStringLiteral("<span style=\"font-family: %1\">%2</span>")
                    .arg(QString::fromLatin1(plataforma::familias_emoji()), emoji);
        emoji.clear();
    };
    for (const char32_t c : texto.toUcs4()) {
        const QString s = QString::fromUcs4(&c, 1);
        // A joiner, selector or keycap only extends a run that is already open; on its own it is
        // written out as plain text. Example: runner, joiner, female sign (0x2640, inside
        // 0x2600–0x27BF) all land in one span.
        if (pictografico(c) || (!emoji.isEmpty() && continua_emoji(c))) {
            emoji += s;
        } else {
            fechar_emoji();
            html += s.toHtmlEscaped();
        }
    }
    fechar_emoji();
    return html;
}

RotuloStatus::RotuloStatus(QWidget* pai) : QLabel(pai) { setTextFormat(Qt::RichText); }

void RotuloStatus::definir(const QString& texto) {
    texto_ = texto;
    setText(html_com_emoji(texto));
}

}  // namespace halvora::ui
