#pragma once
// The interface palette and fonts.
#include <QFont>
#include <QStringList>
#include <QString>

class QApplication;

namespace halvora::ui {

inline const QString PRIMARY_COLOR = QStringLiteral("#0077CC");
inline const QString SUCCESS_COLOR = QStringLiteral("#10A045");
inline const QString TEXT_COLOR = QStringLiteral("#333333");
inline const QString LIGHT_BG = QStringLiteral("#F8F8F8");
inline const QString FRAME_BG = QStringLiteral("white");

// "Segoe UI" at a pixel height, falling back to the system's sans-serif where it is missing.
QFont fonte(int pixels, bool negrito = false);

// The toolkit's light appearance with the blue accent, whatever the desktop's own theme is.
void aplicar_tema(QApplication& app);

}  // namespace halvora::ui
