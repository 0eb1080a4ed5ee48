#pragma once
// The card that fills the main window: headline, subtitle, status box, run button, log view
// and footer credit.
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "ui/status_label.h"

namespace halvora::ui {

struct CorpoJanela {
    QWidget* fundo;            // the window's central widget, holding the card
    RotuloStatus* status;
    QPlainTextEdit* log_display;
};

CorpoJanela construir_corpo(const QString& desenvolvedor);

// Appends one log line at the end of the view and keeps the end in sight.
void anexar_linha_log(QPlainTextEdit& vista, const QString& linha);

}  // namespace halvora::ui
