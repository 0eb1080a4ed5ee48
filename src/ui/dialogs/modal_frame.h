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
    void run_save(const Operacao& save_callback);
    void run_test_and_update(const Operacao& test_callback);

private:
    void mostrar_status(const QString& texto, const QString& cor);

    QVBoxLayout* coluna_;
};

// `size` is "<width>x<height>" in pixels ("400x300" when empty). The dialog is shown, holds the input grab and
// deletes itself when closed; the call returns at once.
DialogoModal* _criar_modal(QWidget* master, const QString& title, const QString& size, Operacao save_callback,
                           Operacao test_callback = {});

}  // namespace halvora::ui
