#pragma once
// The main window's one style sheet: the rounded card, the status box and the fill and hover
// colours of the run button. Rules are keyed by object name so that they reach only the
// widgets they are meant for, not the dialogs that the window owns.
#include <QString>

namespace halvora::ui {

QString folha_de_estilo();

}  // namespace halvora::ui
