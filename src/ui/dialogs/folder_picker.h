#pragma once
// The folder picker behind "Selecionar Pasta", replaceable so that tests can answer it.
#include <QString>
#include <QWidget>

#include <functional>

namespace halvora::ui {

// The chosen folder's full path, or an empty text when the user cancelled.
using SeletorPasta = std::function<QString(QWidget* pai, const QString& inicio)>;

// Puts `seletor` in place of the platform's picker; an empty function restores it.
void substituir_seletor_pasta(SeletorPasta seletor);

// Opens the picker (modal over `pai`) starting in the folder `inicio`.
QString escolher_pasta(QWidget* pai, const QString& inicio);

}  // namespace halvora::ui
