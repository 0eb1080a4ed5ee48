#pragma once
// Qt's own texts (folder picker, context menus, standard buttons) in Brazilian Portuguese.
#include <QCoreApplication>
#include <QString>

namespace halvora::ui {

// Installs qtbase_pt_BR.qm from Qt's translations folder, else from the folder beside the
// executable (the Windows build ships it there). Returns the folder it came from, or empty
// when no such file was found (Qt's texts then stay in English).
QString carregar_traducoes_qt(QCoreApplication& app);

}  // namespace halvora::ui
