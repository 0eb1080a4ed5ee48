#include "ui/theme.h"

namespace halvora::ui {

QFont fonte(int pixels, bool negrito) {
    QFont f;
    f.setFamilies(QStringList{QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

}  // namespace halvora::ui
