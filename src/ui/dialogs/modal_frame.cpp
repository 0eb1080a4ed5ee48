/*
 * Builds the shared frame of the settings dialogs: _criar_modal makes a DialogoModal, fills its
 * footer with Testar Conexão (only when a test operation is given), Salvar and Fechar, and shows
 * it before the caller adds its own widgets through adicionar. A Salvar click runs the save
 * operation on the interface thread and prints the outcome in the status label. A test click runs
 * preparar_teste, locks the dialog's direct children, runs the test on a detached thread and posts
 * the result back to the application object, where a QPointer drops it if the dialog was already
 * closed and deleted.
 */
#include "ui/dialogs/modal_frame.h"

#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>

#include <thread>

namespace halvora::ui {

namespace {

// Splits "<width>x<height>": "450x420" gives 450×420, while "", "abc", "0x300" or "1x2x3" (three
// parts) fall back to 400×300.
QSize ler_tamanho(const QString& size) {
    const QStringList partes = size.split(QLatin1Char('x'));
    bool ok_l = false, ok_a = false;
    const int l = partes.value(0).toInt(&ok_l), a = partes.value(1).toInt(&ok_a);
    if (partes.size() != 2 || !ok_l || !ok_a || l <= 0 || a <= 0) return {400, 300};
    return {l, a};
}

QPushButton* botao_colorido(const QString& texto, const QString& fundo, const QString& sob_ponteiro, QWidget* pai) {
    auto* b = botao(texto, pai);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                    " border-radius: 6px; padding: 0 12px; }"
                                    " QPushButton:hover { background-color: %2; }"
                                    // Greyed while a connection test runs.
                                    " QPushButton:disabled { background-color: #B0B0B0; }")
                         .arg(fundo, sob_ponteiro));
    return b;
}

// Spacings of neighbouring buttons add up: the test button's right 10 plus Salvar's left 10 leave
// 20 pixels between them.
void no_rodape(QHBoxLayout* rodape, QPushButton* b, int esquerda, int direita) {
    rodape->addSpacing(esquerda);
    rodape->addWidget(b);
    rodape->addSpacing(direita);
}

}  // namespace

DialogoModal::DialogoModal(QWidget* master, const QString& title, QSize tamanho) : QDialog(master) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the main window alone: an application-wide grab would also block the tray icon.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedSize(tamanho);
    setSizeGripEnabled(false);
    pintar_fundo(this, LIGHT_BG);
    // The column ends with a stretch and empilhar inserts before it, so the status label and
    // footer added here stay above every widget the dialog adds later.
    coluna_ = nova_coluna(this);

    status_label = rotulo(QString(), SUCCESS_COLOR, this);
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setAlignment(Qt::AlignCenter);
    // Keeps the rows below in place when the first text appears.
    status_label->setMinimumHeight(ALTURA_BOTAO);
    empilhar(coluna_, status_label, Posicao::centro, {0, 0, 10, 0});

    footer_frame = new QFrame(this);
    footer_frame->setObjectName(QStringLiteral("footer_frame"));
    empilhar(coluna_, footer_frame, Posicao::largura_total, {0, 0, 15, 15});
}

void DialogoModal::adicionar(QWidget* w, Posicao posicao, Margens margens) {
    empilhar(coluna_, w, posicao, margens);
    // The frame is already on screen; a child added later is not shown by itself.
    if (isVisible()) w->show();
}

void DialogoModal::mostrar_status(const QString& texto, const QString& cor) {
    status_label->setText(texto);
    pintar_texto(status_label, cor);
}

void DialogoModal::run_save(const Operacao& save_callback) {
    if (save_callback()) mostrar_status(QStringLiteral("✔ Configurações Salvas com Sucesso!"), SUCCESS_COLOR);
    else mostrar_status(QStringLiteral("❌ Erro ao Salvar Configurações. Verifique os campos."), QStringLiteral("red"));
}

void DialogoModal::run_test_and_update(const Operacao& test_callback) {
    // Runs before any widget is disabled, so it still reads the fields exactly as typed.
    if (preparar_teste) preparar_teste();
    mostrar_status(QStringLiteral("⏳ Testando conexão..."), TEXT_COLOR);
    // The frame's close button still works; everything inside waits for the answer.
    for (QWidget* filho : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (filho != status_label) filho->setEnabled(false);
    // The callback is copied into the thread and the dialog is reached only through a QPointer, so
    // the thread holds no owning reference to it. An exception thrown by the test is caught and
    // reported as a failed test.
    std::thread([dialogo = QPointer<DialogoModal>(this), test_callback] {
        bool ok = false;
        try {
            ok = test_callback();
        } catch (...) {
        }
        // The queued call runs the lambda on the interface thread, where the dialog's deletion
        // also happens, so the QPointer check there is meaningful; with no application left,
        // nothing is posted.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [dialogo, ok] {
                    if (dialogo) dialogo->mostrar_resultado_teste(ok);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void DialogoModal::mostrar_resultado_teste(bool ok) {
    for (QWidget* filho : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) filho->setEnabled(true);
    if (ok) mostrar_status(QStringLiteral("✔ Teste de Conexão OK!"), SUCCESS_COLOR);
    else mostrar_status(QStringLiteral("❌ Falha na Conexão."), QStringLiteral("red"));
}

DialogoModal* _criar_modal(QWidget* master, const QString& title, const QString& size, Operacao save_callback,
                           Operacao test_callback) {
    auto* dlg = new DialogoModal(master, title, ler_tamanho(size));
    auto* rodape = new QHBoxLayout(dlg->footer_frame);
    rodape->setContentsMargins(0, 0, 0, 0);
    rodape->setSpacing(0);

    // An empty test_callback, the default, leaves the footer with Salvar and Fechar only.
    if (test_callback) {
        auto* testar = botao_colorido(QStringLiteral("Testar Conexão"), QStringLiteral("#FF8C00"),
                                      QStringLiteral("#CC7000"), dlg->footer_frame);
        QObject::connect(testar, &QPushButton::clicked, dlg, [dlg, test_callback] { dlg->run_test_and_update(test_callback); });
        no_rodape(rodape, testar, 30, 10);
    }
    auto* salvar = botao_colorido(QStringLiteral("Salvar"), SUCCESS_COLOR, QStringLiteral("#0D8A39"), dlg->footer_frame);
    QObject::connect(salvar, &QPushButton::clicked, dlg, [dlg, save_callback] { dlg->run_save(save_callback); });
    no_rodape(rodape, salvar, 10, 10);

    auto* fechar = botao(QStringLiteral("Fechar"), dlg->footer_frame);
    // With WA_DeleteOnClose set, close() deletes the dialog together with all its child widgets.
    QObject::connect(fechar, &QPushButton::clicked, dlg, &QWidget::close);
    no_rodape(rodape, fechar, 10, 10);
    rodape->addStretch();

    // Shown at once, not exec(): the opener returns and the dialog lives until closed.
    dlg->show();
    return dlg;
}

}  // namespace halvora::ui
