// The About window.
#include "runtime/app_state.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/widgets.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <QFrame>
#include <QStringList>
#include <QTextEdit>

namespace halvora::ui {

namespace {

// Fictitious: no real line answers for this agent.
const QString TELEFONE_SUPORTE = QStringLiteral("(11) 0000-0000");

// Joins the lines with newlines; the developer line holds whatever the record stores under
// desenvolvedor.
QString texto_sobre(const QString& desenvolvedor) {
    return QStringList{
        QStringLiteral("Halvora Backup Agend é um sistema desenvolvido para automatizar o processo de backup de "
                       "arquivos importantes da estação de trabalho, garantindo segurança e integridade dos dados."),
        QString(),
        QStringLiteral("O sistema permite:"),
        QStringLiteral("• Realizar backups automáticos agendados"),
        QStringLiteral("• Selecionar tipos específicos de arquivos"),
        QStringLiteral("• Configurar rede, Google Drive e diretório local"),
        QStringLiteral("• **Configurações e Logs salvos em:**"),
        QStringLiteral("  ") + QString::fromStdString(APPDATA_DIR),
        QString(),
        QStringLiteral("Desenvolvido por:"),
        desenvolvedor,
        QStringLiteral("Telefone para contato: ") + TELEFONE_SUPORTE,
        QString(),
        QStringLiteral("Em caso de dúvidas, suporte ou melhorias, entre em contato pelo número acima."),
    }
        .join(QLatin1Char('\n'));
}

}  // namespace

void sobre() {
    // Read once when the window opens, so later changes to the record do not show in it.
    const Config cfg = carregar_config();

    // A window of its own over the main window, modal to it alone: an application-wide grab
    // would also block the tray icon.
    auto* w = new QWidget(janela.load(), Qt::Window);
    // Closing the window by any means deletes it and its children, so each call builds a new one.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::WindowModal);
    w->setWindowTitle(QStringLiteral("Sobre o Sistema – Halvora Backup Agend"));
    // 520 minus the 20-pixel margins on each side leaves 480, the width of the text box.
    w->setFixedSize(520, 480);
    pintar_fundo(w, LIGHT_BG);

    auto* cartao = new QFrame(w);
    pintar_fundo(cartao, FRAME_BG);
    // The card is the only widget in w's layout, so LIGHT_BG shows as a border around the FRAME_BG
    // card.
    auto* externa = new QVBoxLayout(w);
    externa->setContentsMargins(20, 20, 20, 20);
    externa->addWidget(cartao);
    auto* coluna = nova_coluna(cartao);

    auto* titulo = rotulo(QStringLiteral("Halvora Backup Agend"), PRIMARY_COLOR, cartao);
    titulo->setFont(fonte(24, true));
    empilhar(coluna, titulo, Posicao::centro, {0, 0, 10, 10});

    auto* caixa_texto = new QTextEdit(cartao);
    caixa_texto->setObjectName(QStringLiteral("texto_sobre"));
    caixa_texto->setFixedSize(480, 300);
    caixa_texto->setLineWrapMode(QTextEdit::WidgetWidth);
    caixa_texto->setWordWrapMode(QTextOption::WordWrap);
    caixa_texto->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette p = caixa_texto->palette();
    p.setColor(QPalette::Base, QColor(QStringLiteral("#F0F0F0")));
    p.setColor(QPalette::Text, QColor(TEXT_COLOR));
    // palette() returns a copy, so the colors take effect only through setPalette.
    caixa_texto->setPalette(p);
    // Inserted as plain text, so the asterisks show as literal characters and no formatting is
    // applied.
    caixa_texto->setPlainText(texto_sobre(texto_do_valor(cfg, "desenvolvedor")));
    caixa_texto->setReadOnly(true);
    empilhar(coluna, caixa_texto, Posicao::centro, {0, 0, 10, 10});

    auto* fechar = botao(QStringLiteral("Fechar"), cartao);
    QObject::connect(fechar, &QPushButton::clicked, w, &QWidget::close);
    empilhar(coluna, fechar, Posicao::centro, {0, 0, 10, 10});

    // show() returns at once, and the modality blocks only the main window, so sobre returns while
    // this window stays open.
    w->show();
}

}  // namespace halvora::ui
