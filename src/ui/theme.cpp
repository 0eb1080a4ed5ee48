#include "ui/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace halvora::ui {

QFont fonte(int pixels, bool negrito) {
    QFont f;
    f.setFamilies(QStringList{QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

void aplicar_tema(QApplication& app) {
    QStyle* estilo = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!estilo) return;
    app.setStyle(estilo);
    QPalette paleta = estilo->standardPalette();
    paleta.setColor(QPalette::Highlight, QColor(PRIMARY_COLOR));
    paleta.setColor(QPalette::HighlightedText, Qt::white);
    paleta.setColor(QPalette::Link, QColor(PRIMARY_COLOR));
    app.setPalette(paleta);
    // Where the system's own interface font is missing (Tahoma under Wine), a sans-serif that
    // Debian ships rather than the serif that font matching would give.
    QFont padrao = QApplication::font();
    padrao.setFamilies({padrao.family(), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(padrao);
}

}  // namespace halvora::ui
