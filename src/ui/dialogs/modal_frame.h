#pragma once
// The frame every settings dialog is built on: a fixed-size modal window over the main
// window with a status label, then the button row, then the dialog's own widgets.
#include "ui/dialogs/widgets.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QString>

#include <functional>

namespace halvora::ui {

// True when the values were accepted (and, for a save, handed to salvar_config).
using Operacao = std::function<bool()>;

class DialogoModal : public QDialog {
public:
    DialogoModal(QWidget* master, const QString& title, QSize tamanho);

    QLabel* status_label = nullptr;
    QFrame* footer_frame = nullptr;

    // Adds one of the dialog's own widgets below everything added before it.
    void adicionar(QWidget* w, Posicao posicao, Margens margens = {});

    // The two button actions: run the operation and show its outcome in the status label.
    // The save runs at once; the test runs on a worker thread (a share or Drive answer may
    // take a minute) while the dialog shows "Testando conexão..." and takes no input, and its
    // result is shown when it comes back, or dropped when the dialog was closed meanwhile.
    void run_save(const Operacao& save_callback);
    void run_test_and_update(const Operacao& test_callback);

    // Runs on the interface thread just before a test starts (the Drive dialog saves its
    // values there); the test operation itself must not touch widgets.
    std::function<void()> preparar_teste;

private:
    void mostrar_status(const QString& texto, const QString& cor);
    void mostrar_resultado_teste(bool ok);

    QVBoxLayout* coluna_;
};

// `size` is "<width>x<height>" in pixels ("400x300" when empty). The dialog is shown, modal to
// `master` only (the tray stays usable), and deletes itself when closed; the call returns at once.
DialogoModal* _criar_modal(QWidget* master, const QString& title, const QString& size, Operacao save_callback,
                           Operacao test_callback = {});

}  // namespace halvora::ui
