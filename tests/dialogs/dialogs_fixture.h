#pragma once
// A temporary home, one QApplication per test process (offscreen unless a platform is
// chosen), and a main-window stand-in published as `janela`.
#include "runtime/config_store.h"
#include "support/temp_home.h"
#include "ui/dialogs/modal_frame.h"

#include <QColor>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace halvora::teste {

class DialogosTeste : public ::testing::Test {
public:
    DialogosTeste();
    ~DialogosTeste() override;

    // The visible top-level window with this title, or null.
    static QWidget* janela_aberta(const QString& titulo);
    static ui::DialogoModal* dialogo(const QString& titulo);
    static QPushButton* botao(QWidget* janela, const QString& texto);
    static void clicar(QWidget* janela, const QString& texto);
    // Lets closed windows be deleted and pending layouts run.
    static void processar();

    static QString status(ui::DialogoModal* d) { return d->status_label->text(); }
    // Waits (bounded) for the connection test that a click started and gives its status text.
    static QString resultado_do_teste(ui::DialogoModal* d);
    static QColor cor_status(ui::DialogoModal* d);

    bool arquivo_existe() const;
    // The settings file as written, passwords still protected.
    Config arquivo() const;
    // Writes a record as the settings file, passwords in clear.
    void gravar(const Config& cfg) const;

    TempHome home;
    std::unique_ptr<QMainWindow> principal;
    QMenu* menu = nullptr;  // "Configurações", holding one entry
};

template <typename W>
W* filho(QWidget* janela, const char* nome) {
    W* w = janela ? janela->findChild<W*>(QString::fromLatin1(nome)) : nullptr;
    if (!w) ADD_FAILURE() << "sem o widget " << nome;
    return w;
}

}  // namespace halvora::teste
