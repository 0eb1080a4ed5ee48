#include "ui/qt_translations.h"
#include "ui_fixture.h"

#include <QFile>
#include <QLibraryInfo>

namespace halvora::ui {
namespace {

using TraducoesQt = teste::TesteInterface;

// The folder picker's and the standard buttons' texts come from Qt's own catalogue.
TEST_F(TraducoesQt, TextosDoQtEmPortugues) {
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFile::exists(pasta + "/qtbase_pt_BR.qm")) << "qt6-translations-l10n não instalado";
    EXPECT_EQ(carregar_traducoes_qt(*app), pasta);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Procurar em:");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
}

}  // namespace
}  // namespace halvora::ui
