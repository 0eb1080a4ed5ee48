/*
 * Opens a folder picker: the platform's directory dialog, or a replacement function kept in one
 * function-local static that, while set, answers every call instead.
 */
#include "ui/dialogs/folder_picker.h"

#include <QFileDialog>

namespace halvora::ui {

namespace {

SeletorPasta& seletor_atual() {
    static SeletorPasta seletor;
    return seletor;
}

}  // namespace

void substituir_seletor_pasta(SeletorPasta seletor) { seletor_atual() = std::move(seletor); }

QString escolher_pasta(QWidget* pai, const QString& inicio) {
    if (seletor_atual()) return seletor_atual()(pai, inicio);
    return QFileDialog::getExistingDirectory(pai, QString(), inicio);
}

}  // namespace halvora::ui
