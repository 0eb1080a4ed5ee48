#include "ui_fixture.h"

#include "ui/main_window.h"
#include "ui/theme.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace halvora::teste {

namespace {
int argc_qt = 1;
char nome_qt[] = "ui_tests";
char* argv_qt[] = {nome_qt, nullptr};
}  // namespace

TesteInterface::TesteInterface() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc_qt, argv_qt);
    app->setQuitOnLastWindowClosed(false);
    ui::aplicar_tema(*app);
}

TesteInterface::~TesteInterface() { ui::destruir_janela(); }

void soltar_fifo(const std::string& caminho) {
    const std::string arquivo = caminho + ".novo";
    escrever_arquivo(arquivo, "{}");
    // Opening the write end waits until the run has opened the read end.
    const int fd = ::open(caminho.c_str(), O_WRONLY);
    if (fd < 0) throw std::runtime_error("abrir a FIFO");
    if (std::rename(arquivo.c_str(), caminho.c_str()) != 0 || ::write(fd, "{}", 2) != 2) {
        ::close(fd);
        throw std::runtime_error("soltar a FIFO");
    }
    ::close(fd);
}

QColor cor_em(QWidget* w, QPoint ponto) {
    QWidget* topo = w->window();
    const QImage imagem = topo->grab().toImage();
    return imagem.pixelColor(w->mapTo(topo, ponto));
}

}  // namespace halvora::teste
