/*
 * Exercises the tray icon that criar_bandeja builds inside the offscreen test application. The
 * tests cover the shape of its menu, the image taken from icon.ico in the working folder, and what
 * "Abrir" does with and without a main window. They also check that a second "Backup Agora" is
 * refused while ExecucaoPresa holds the first run open. Each test gets its own throw-away home,
 * which the fixture makes the working folder, so the relative path icon.ico resolves inside it.
 */
#include "runtime/app_state.h"
#include "support/agent_process.h"
#include "ui/main_window.h"
#include "ui/tray.h"
#include "ui/ui_state.h"
#include "ui_fixture.h"

#include <QImage>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>

namespace halvora::ui {
namespace {

class Bandeja : public teste::TesteInterface {
protected:
    Bandeja() { std::filesystem::current_path(home.raiz()); }
    // Looks up a tray menu action by its exact text. When no action matches, it records a
    // non-fatal failure and returns nullptr.
    QAction* acao(QSystemTrayIcon* icone, const QString& texto) {
        for (QAction* a : icone->contextMenu()->actions())
            if (a->text() == texto) return a;
        ADD_FAILURE() << "sem a ação " << texto.toStdString();
        return nullptr;
    }
    // Counts the log lines equal to msg as a whole line. Lines that only start with msg are not
    // counted.
    size_t vezes_no_log(const std::string& msg) {
        size_t n = 0;
        for (const std::string& l : home.mensagens_log()) n += l == msg;
        return n;
    }
};

TEST_F(Bandeja, MenuComTresAcoesEmOrdemSemSeparadores) {
    QSystemTrayIcon* icone = criar_bandeja(app.get());
    EXPECT_EQ(icone->objectName(), "HalvoraBackup");
    EXPECT_EQ(icone->toolTip(), "");
    QStringList textos;
    for (QAction* a : icone->contextMenu()->actions()) {
        EXPECT_FALSE(a->isSeparator());
        EXPECT_FALSE(a->isCheckable());
        EXPECT_EQ(a->menu(), nullptr);
        textos << a->text();
    }
    EXPECT_EQ(textos, QStringList({"Abrir", "Backup Agora", "Sair"}));
    // The menu must have no default action as well as no separators, submenus or checkable items.
    EXPECT_EQ(icone->contextMenu()->defaultAction(), nullptr);
}

TEST_F(Bandeja, ImagemDoIconIcoDaPastaAtualSenaoQuadradoAzul) {
    const QColor azul(0, 120, 255);
    QImage vermelho(32, 32, QImage::Format_ARGB32);
    vermelho.fill(Qt::red);
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        QColor cor;
        QSize tamanho;
    };
    // The blue 64×64 square is the fallback for three cases: no file, a file that is not an image,
    // and a folder named icon.ico. Only a readable ICO yields its own 32×32 red image.
    const std::vector<Caso> casos = {
        {"sem arquivo", [] {}, azul, {64, 64}},
        {"arquivo que não é imagem", [&] { teste::escrever_arquivo(home.caminho("icon.ico"), "não sou um ícone"); }, azul, {64, 64}},
        {"pasta no lugar do arquivo", [] { std::filesystem::create_directory("icon.ico"); }, azul, {64, 64}},
        {"ícone válido", [&] { ASSERT_TRUE(vermelho.save("icon.ico", "ICO")); }, QColor(Qt::red), {32, 32}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Removes whatever the previous case left, file or folder, so each case starts without
        // icon.ico.
        std::filesystem::remove_all("icon.ico");
        c.preparar();
        const QIcon icone = imagem_bandeja();
        ASSERT_FALSE(icone.isNull());
        EXPECT_EQ(icone.availableSizes(), QList<QSize>({c.tamanho}));
        const QImage img = icone.pixmap(c.tamanho).toImage();
        ASSERT_EQ(img.size(), c.tamanho);
        // Every pixel must be the expected colour, so a fallback with a border or an icon drawn at
        // another size fails.
        int diferentes = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) diferentes += img.pixelColor(x, y) != c.cor;
        EXPECT_EQ(diferentes, 0);
    }
    // The file is looked up in the working folder, not beside the executable.
    std::filesystem::create_directory("outra");
    // The red icon.ico from the last case stays one level up, so a lookup beside the executable or
    // in a parent folder would not give the 64×64 fallback.
    std::filesystem::current_path("outra");
    EXPECT_EQ(imagem_bandeja().availableSizes(), QList<QSize>({QSize(64, 64)}));
}

TEST_F(Bandeja, AbrirSemJanelaNadaFaz) {
    QSystemTrayIcon* icone = criar_bandeja(app.get());
    acao(icone, "Abrir")->trigger();
    // Lets queued events run before checking that no window appeared and nothing was logged.
    QTest::qWait(50);
    EXPECT_EQ(janela.load(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(home.mensagens_log().empty());
}

TEST_F(Bandeja, AbrirMostraAJanelaEscondidaOuMinimizada) {
    QSystemTrayIcon* icone = criar_bandeja(app.get());
    JanelaPrincipal* w = construir_janela([] { return true; });
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The window outlives close(), since w is used again below to check that "Abrir" shows it.
    w->close();
    ASSERT_FALSE(w->isVisible());
    acao(icone, "Abrir")->trigger();
    EXPECT_TRUE(w->isVisible());

    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());
    acao(icone, "Abrir")->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized());
}

// In silent mode, with the first run held at its share connection until the test lets it go.
TEST_F(Bandeja, BackupAgoraDuasVezesUmaExecucaoEUmaRecusa) {
    QSystemTrayIcon* icone = criar_bandeja(app.get());
    // Holds the first run at its share connection, so the second trigger arrives while that run is
    // still going.
    const teste::ExecucaoPresa presa(home);
    acao(icone, "Backup Agora")->trigger();
    acao(icone, "Backup Agora")->trigger();
    ASSERT_TRUE(teste::aguardar([&] { return vezes_no_log("Backup já está rodando, ignorando chamada.") == 1; },
                                std::chrono::seconds(10)));
    // Kills the held net call. The connection fails and the run goes on to its end, which writes
    // the "Backup(s) finalizado(s)" line.
    presa.soltar();
    ASSERT_TRUE(teste::aguardar(
        [&] {
            for (const std::string& l : home.mensagens_log())
                if (l.rfind("Backup(s) finalizado(s)", 0) == 0) return true;
            return false;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(vezes_no_log("Iniciando backup..."), 1u);
    EXPECT_EQ(vezes_no_log("Backup já está rodando, ignorando chamada."), 1u);
}

}  // namespace
}  // namespace halvora::ui
