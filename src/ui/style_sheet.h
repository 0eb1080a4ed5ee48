#pragma once
// The main window's one style sheet: the rounded card, the status box and the fill and hover
// colours of the run button. Rules name the widgets inside the window's body, so they never
// reach the dialogs, which are children of the window too.
#include <QString>

namespace halvora::ui {

QString folha_de_estilo();

}  // namespace halvora::ui
