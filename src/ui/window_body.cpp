/*
 * Builds the main window's body: a background widget holding a rounded card, with title, subtitle,
 * status box, run button, log view and footer stacked in one column. construir_corpo returns the
 * status label and log view so the caller can route hooks to them. anexar_linha_log appends at the
 * end of the log and scrolls to the bottom. The object names set here are what the style sheet
 * selects on.
 */
#include "ui/window_body.h"

#include "backup/backup_run.h"
#include "runtime/app_state.h"
#include "ui/theme.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace halvora::ui {

namespace {

// The card's contents keep 30 free on the left and right.
constexpr int RECUO_LATERAL = 30;

// A fixed vertical policy keeps labels at their text height, so spare height goes to the log view.
QLabel* rotulo(const QString& texto, const char* nome, const QFont& f, QWidget* pai) {
    auto* r = new QLabel(texto, pai);
    r->setObjectName(QString::fromLatin1(nome));
    r->setFont(f);
    r->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return r;
}

QFrame* caixa_status(RotuloStatus*& status, QWidget* pai) {
    auto* caixa = new QFrame(pai);
    caixa->setObjectName(QStringLiteral("caixaStatus"));
    caixa->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    status = new RotuloStatus(caixa);
    status->setObjectName(QStringLiteral("rotuloStatus"));
    status->setFont(fonte(16, true));
    // Room for two lines from the start, emoji included (their font's lines are taller), so
    // the run button below never moves when a text needs one line less or more.
    status->setText(html_com_emoji(QStringLiteral("\u2705 \u274C")) + QStringLiteral("<br>") +
                    html_com_emoji(QStringLiteral("\u26A0\uFE0F \U0001F3C3")));
    // The minimum is measured while the two-line sample is shown, before the real text replaces
    // it, so it holds even when the real text is shorter.
    status->setMinimumHeight(status->sizeHint().height());
    status->definir(QStringLiteral("Status: Ocioso (Aguardando Agendamento)"));
    status->setAlignment(Qt::AlignCenter);
    // Where the fallback font is wider than "Segoe UI", a long text takes a second line
    // instead of being cut at the box's edges or widening the window.
    status->setWordWrap(true);
    // An ignored width lets the label shrink with the card instead of its text setting the
    // window's minimum width.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    auto* dentro = new QVBoxLayout(caixa);
    dentro->setContentsMargins(0, 10, 0, 10);
    dentro->addWidget(status);
    return caixa;
}

QPushButton* botao_executar(QWidget* pai) {
    auto* b = new QPushButton(QStringLiteral("▶ Executar Backup Agora"), pai);
    b->setObjectName(QStringLiteral("botaoExecutar"));
    b->setFont(fonte(16, true));
    b->setFixedHeight(45);
    // Not auto-default, so the button does not become the default button when it takes focus.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, [] { executar_backup_em_segundo_plano(); });
    return b;
}

QPlainTextEdit* vista_log(QWidget* pai) {
    auto* v = new QPlainTextEdit(pai);
    v->setObjectName(QStringLiteral("visaoLog"));
    v->setReadOnly(true);
    v->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    v->setWordWrapMode(QTextOption::WordWrap);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines wrap at the widget's width, so a horizontal bar is never needed.
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return v;
}

}  // namespace

CorpoJanela construir_corpo(const QString& desenvolvedor) {
    auto* fundo = new QWidget;
    fundo->setObjectName(QStringLiteral("fundo"));
    auto* externo = new QVBoxLayout(fundo);
    externo->setContentsMargins(25, 25, 25, 25);

    auto* cartao = new QFrame(fundo);
    cartao->setObjectName(QStringLiteral("cartao"));
    externo->addWidget(cartao);

    // Tk-style margins: the space between two widgets is the sum of their facing margins.
    auto* coluna = new QVBoxLayout(cartao);
    coluna->setContentsMargins(RECUO_LATERAL, 20, RECUO_LATERAL, 5);
    coluna->setSpacing(0);

    coluna->addWidget(rotulo(QString::fromStdString(AGENT_NAME), "titulo", fonte(28, true), cartao), 0,
                      Qt::AlignHCenter);
    coluna->addSpacing(5);

    auto* subtitulo = rotulo(QStringLiteral("Agente de backup automático.\nConfigure tudo pelos menus acima."),
                             "subtitulo", fonte(13), cartao);
    subtitulo->setAlignment(Qt::AlignCenter);
    coluna->addWidget(subtitulo, 0, Qt::AlignHCenter);
    // Each spacing is the sum of two facing margins: 15 under the subtitle plus 10 above the
    // status box gives 25.
    coluna->addSpacing(15 + 10);

    RotuloStatus* status = nullptr;
    coluna->addWidget(caixa_status(status, cartao));
    // 10 under the status box plus 25 above the run button.
    coluna->addSpacing(10 + 25);

    coluna->addWidget(botao_executar(cartao));
    coluna->addSpacing(20);

    auto* legenda = new QLabel(QStringLiteral("Últimos Eventos do Sistema:"), cartao);
    legenda->setObjectName(QStringLiteral("legendaLog"));
    legenda->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    coluna->addWidget(legenda, 0, Qt::AlignLeft);

    QPlainTextEdit* log_display = vista_log(cartao);
    // Stretch 1 gives the log view all the height that the fixed-height rows leave.
    coluna->addWidget(log_display, 1);
    coluna->addSpacing(20 + 5);

    coluna->addWidget(rotulo(QStringLiteral("Desenvolvido por ") + desenvolvedor, "rodape", fonte(11), cartao), 0,
                      Qt::AlignHCenter);

    // The card and everything in it descend from fundo, so whoever takes fundo owns the whole
    // tree; status and log_display are handed back for the hooks.
    return {fundo, status, log_display};
}

void anexar_linha_log(QPlainTextEdit& vista, const QString& linha) {
    // A fresh cursor on the document inserts at the end whatever the user has selected, and the
    // scroll bar is then pinned to the bottom.
    QTextCursor fim(vista.document());
    fim.movePosition(QTextCursor::End);
    fim.insertText(linha + QLatin1Char('\n'));
    vista.verticalScrollBar()->setValue(vista.verticalScrollBar()->maximum());
}

}  // namespace halvora::ui
