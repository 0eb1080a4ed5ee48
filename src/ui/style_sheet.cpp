/*
 * Produces the main window's style sheet by filling five theme colours into one template. %1 is
 * the background, %2 the card, %3 the accent for the title, status border and run button, %4 the
 * secondary text and %5 the status text.
 */
#include "ui/style_sheet.h"

#include "ui/theme.h"

namespace halvora::ui {

// Every rule is scoped to janelaPrincipal or QWidget#fundo, so it depends on construir_janela and
// construir_corpo setting those object names.
QString folha_de_estilo() {
    return QStringLiteral(
               "QMainWindow#janelaPrincipal, QWidget#fundo { background-color: %1; }"
               "QWidget#fundo QFrame#cartao { background-color: %2; border: none; border-radius: 12px; }"
               "QWidget#fundo QLabel#titulo { color: %3; }"
               "QWidget#fundo QLabel#subtitulo, QWidget#fundo QLabel#legendaLog { color: %4; }"
               "QWidget#fundo QFrame#caixaStatus { background-color: #E0E0E0; border: 2px solid %3; }"
               "QWidget#fundo QLabel#rotuloStatus { color: %5; }"
               "QWidget#fundo QPushButton#botaoExecutar {"
               " background-color: %3; color: white; border: none; border-radius: 6px; }"
               "QWidget#fundo QPushButton#botaoExecutar:hover { background-color: #0066B3; }"
               "QWidget#fundo QPlainTextEdit#visaoLog { color: #333333; background-color: #F0F0F0; }"
               "QWidget#fundo QLabel#rodape { color: #666666; }")
        .arg(LIGHT_BG, FRAME_BG, PRIMARY_COLOR, TEXT_COLOR, SUCCESS_COLOR);
}

}  // namespace halvora::ui
