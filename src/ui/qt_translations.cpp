/*
 * Tries Qt's translations folder first, then the executable's folder, and stops at the first one
 * that both loads and installs.
 */
#include "ui/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace halvora::ui {

QString carregar_traducoes_qt(QCoreApplication& app) {
    const QString pastas[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QCoreApplication::applicationDirPath()};
    for (const QString& pasta : pastas) {
        auto* tradutor = new QTranslator(&app);
        if (tradutor->load(QStringLiteral("qtbase_pt_BR"), pasta) && QCoreApplication::installTranslator(tradutor))
            return pasta;
        // A translator that failed to load or install is freed before the next folder is tried.
        delete tradutor;
    }
    return {};
}

}  // namespace halvora::ui
