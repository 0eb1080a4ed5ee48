#pragma once
// The card that fills the main window: headline, subtitle, status box, run button, log view
// and footer credit.
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace halvora::ui {

struct CorpoJanela {
    QWidget* fundo;            // the window's central widget, holding the card
    QLabel* status;            // the label that shows the status line
    QPlainTextEdit* log_display;
};

CorpoJanela construir_corpo(const QString& desenvolvedor);

// Appends one log line at the end of the view and keeps the end in sight.
void anexar_linha_log(QPlainTextEdit& vista, const QString& linha);

}  // namespace halvora::ui
