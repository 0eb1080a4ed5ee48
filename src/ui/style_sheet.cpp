#include "ui/style_sheet.h"

#include "ui/theme.h"

namespace halvora::ui {

QString folha_de_estilo() {
    return QStringLiteral(
               "QMainWindow#janelaPrincipal, QWidget#fundo { background-color: %1; }"
               "QFrame#cartao { background-color: %2; border: none; border-radius: 12px; }"
               "QLabel#titulo { color: %3; }"
               "QLabel#subtitulo, QLabel#legendaLog { color: %4; }"
               "QFrame#caixaStatus { background-color: #E0E0E0; border: 2px solid %3; }"
               "QLabel#rotuloStatus { color: %5; }"
               "QPushButton#botaoExecutar { background-color: %3; color: white; border: none; border-radius: 6px; }"
               "QPushButton#botaoExecutar:hover { background-color: #0066B3; }"
               "QPlainTextEdit#visaoLog { color: #333333; background-color: #F0F0F0; }"
               "QLabel#rodape { color: #666666; }")
        .arg(LIGHT_BG, FRAME_BG, PRIMARY_COLOR, TEXT_COLOR, SUCCESS_COLOR);
}

}  // namespace halvora::ui
