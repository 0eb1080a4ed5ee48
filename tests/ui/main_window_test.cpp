/*
 * Qt tests of the main window, built through the interface fixture. construir builds the window
 * with a callback that reports whether a notification area exists, shows it and waits until it is
 * exposed, and filho finds children by object name. The tests check texts, fonts and colours, the
 * painted colours at chosen pixels, the layout across a resize, the read-only log view, and lines
 * posted from other threads that reach the widgets only through the event loop. Others cover two
 * clicks racing for one run, closing with and without a notification area, and hooks that drop
 * text once the window is gone.
 */
#include "runtime/app_state.h"
#include "runtime/event_log.h"
#include "runtime/interface_hooks.h"
#include "ui/main_window.h"
#include "ui/status_label.h"
#include "ui/ui_state.h"
#include "ui_fixture.h"

#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <map>
#include <thread>

namespace halvora::ui {
namespace {

using teste::cor_em;

const QColor PRIMARIA("#0077CC");
const QColor SUCESSO("#10A045");
const QColor TEXTO("#333333");

class Janela : public teste::TesteInterface {
protected:
    JanelaPrincipal* construir(bool ha_area = true) {
        // The callback reads ha_area_ each time it is called, so it sees the value set on the next
        // line whenever the window calls it after construction.
        janela_ = construir_janela([this] { return ha_area_; });
        ha_area_ = ha_area;
        janela_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(janela_));
        return janela_;
    }
    template <class T>
    T* filho(const char* nome) {
        // A missing child is reported with the name it was looked up by.
        T* w = janela_->findChild<T*>(QString::fromLatin1(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
    RotuloStatus* status() { return filho<RotuloStatus>("rotuloStatus"); }
    QPlainTextEdit* log_view() { return filho<QPlainTextEdit>("visaoLog"); }
    // Lets posted tasks run until the log view holds `trecho`.
    bool esperar_no_log(const QString& trecho) {
        // qWaitFor processes events while it polls, which is what lets queued tasks from other
        // threads reach the view.
        return QTest::qWaitFor([&] { return log_view()->toPlainText().contains(trecho); }, 10000);
    }

    bool ha_area_ = true;
    JanelaPrincipal* janela_ = nullptr;
};

// One label's expected look. A pixel size of 0 skips the font checks for labels that keep the
// theme's font.
struct Rotulo {
    const char* nome;
    QString texto;
    int pixels;
    bool negrito;
    QColor cor;
};

TEST_F(Janela, WidgetsComTextosFontesECores) {
    construir();
    EXPECT_EQ(janela_->windowTitle(), "Halvora Backup Agent");
    EXPECT_EQ(janela_->size(), QSize(500, 600));
    EXPECT_EQ(janela_->minimumSize(), QSize(500, 550));
    // The process-wide janela pointer holds the window just built.
    EXPECT_EQ(janela.load(), janela_);

    const std::vector<Rotulo> rotulos = {
        {"titulo", "Halvora Backup Agent", 28, true, PRIMARIA},
        {"subtitulo", "Agente de backup automático.\nConfigure tudo pelos menus acima.", 13, false, TEXTO},
        {"rotuloStatus", "Status: Ocioso (Aguardando Agendamento)", 16, true, SUCESSO},
        {"legendaLog", "Últimos Eventos do Sistema:", 0, false, TEXTO},
        {"rodape", "Desenvolvido por Velkaris", 11, false, QColor("#666666")},
    };
    for (const Rotulo& r : rotulos) {
        QLabel* l = filho<QLabel>(r.nome);
        ASSERT_NE(l, nullptr);
        // The status label is compared by texto(), since its text() holds the HTML form checked
        // after the loop.
        EXPECT_EQ(l == status() ? status()->texto() : l->text(), r.texto) << r.nome;
        EXPECT_EQ(l->palette().color(l->foregroundRole()), r.cor) << r.nome;
        if (r.pixels == 0) continue;  // the theme's font
        EXPECT_EQ(l->font().families().value(0), "Segoe UI") << r.nome;
        EXPECT_EQ(QFontInfo(l->font()).pixelSize(), r.pixels) << r.nome;
        EXPECT_EQ(l->font().bold(), r.negrito) << r.nome;
    }
    EXPECT_TRUE(status()->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(status()->text(), html_com_emoji(status()->texto()));

    auto* botao = filho<QPushButton>("botaoExecutar");
    EXPECT_EQ(botao->text(), "▶ Executar Backup Agora");
    EXPECT_EQ(QFontInfo(botao->font()).pixelSize(), 16);
    EXPECT_TRUE(botao->font().bold());
    EXPECT_EQ(botao->height(), 45);

    QPlainTextEdit* vista = log_view();
    EXPECT_TRUE(vista->isReadOnly());
    EXPECT_EQ(vista->toPlainText(), "");
    EXPECT_EQ(vista->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(vista->wordWrapMode(), QTextOption::WordWrap);
    EXPECT_EQ(vista->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(vista->palette().color(QPalette::Text), TEXTO);
}

TEST_F(Janela, CartaoCaixaDeStatusEBotaoPintadosComoPedido) {
    construir();
    auto* cartao = filho<QWidget>("cartao");
    auto* fundo = filho<QWidget>("fundo");
    // The card keeps 25 free on every side of the window's body.
    EXPECT_EQ(cartao->geometry(), fundo->rect().adjusted(25, 25, -25, -25));
    // Rounded by 12: the very corner shows the window's background, the edge's middle the card.
    EXPECT_EQ(cor_em(cartao, {0, 0}), QColor("#F8F8F8"));
    EXPECT_EQ(cor_em(cartao, {cartao->width() / 2, 1}), QColor("white"));
    EXPECT_EQ(cor_em(cartao, {12, 12}), QColor("white"));

    auto* caixa = filho<QWidget>("caixaStatus");
    // At x = 1 the pixel is on the box's left edge in the primary colour, while (4, 4) lies inside
    // on the grey.
    EXPECT_EQ(cor_em(caixa, {1, caixa->height() / 2}), PRIMARIA);
    EXPECT_EQ(cor_em(caixa, {4, 4}), QColor("#E0E0E0"));
    // 30 free on each side inside the card.
    EXPECT_EQ(caixa->x(), 30);
    // right() is x + width - 1, so width - right() - 1 is the gap between the box and the card's
    // right edge.
    EXPECT_EQ(cartao->width() - caixa->geometry().right() - 1, 30);

    auto* botao = filho<QPushButton>("botaoExecutar");
    const QPoint dentro(10, botao->height() / 2);
    EXPECT_EQ(cor_em(botao, dentro), PRIMARIA);
    QTest::mouseMove(botao, botao->rect().center());
    // Hover colouring follows the mouse, so the colour is read only after the button reports the
    // pointer over it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return botao->underMouse(); }, 5000));
    EXPECT_EQ(cor_em(botao, dentro), QColor("#0066B3"));

    auto* vista = log_view();
    EXPECT_EQ(cor_em(vista->viewport(), vista->viewport()->rect().center()), QColor("#F0F0F0"));
}

// The status box holds two lines from the start: a text that wraps and one that does not
// leave the run button where it was.
TEST_F(Janela, BotaoNaoSaiDoLugarQuandoOStatusMudaDeUmaParaDuasLinhas) {
    construir();
    auto* botao = filho<QPushButton>("botaoExecutar");
    const auto mostrar = [&](const QString& texto) {
        postar_status(texto.toStdString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return status()->texto() == texto; }, 5000));
        QTest::qWait(50);  // the layout follows the new text
        return botao->y();
    };
    const int curto = mostrar(QStringLiteral("Status: Backup já em execução"));
    const QString longo = QStringLiteral("Status: ⚠️ Ocioso (Backup com erros - veja o log) na pasta de rede e na pasta local");
    const int depois_do_longo = mostrar(longo);
    // A height above one and a half line spacings means the long text takes at least two lines.
    EXPECT_GT(status()->heightForWidth(status()->width()), status()->fontMetrics().lineSpacing() * 3 / 2)
        << "o texto longo ocupa duas linhas";
    EXPECT_EQ(depois_do_longo, curto);
    EXPECT_EQ(mostrar(QStringLiteral("Status: ✅ Ocioso (Backup Concluído)")), curto);
}

TEST_F(Janela, RodapeMostraODesenvolvedorDoArquivo) {
    // The config file is written before construir, because the footer is checked right after
    // construction.
    teste::escrever_arquivo(CONFIG_FILE, R"({"desenvolvedor": "Ana Conceição"})");
    construir();
    EXPECT_EQ(filho<QLabel>("rodape")->text(), "Desenvolvido por Ana Conceição");
}

TEST_F(Janela, SoAVistaDoLogGanhaAlturaESoOsEsticadosGanhamLargura) {
    construir();
    // A text that takes one line at every width, so that only the layout can change heights.
    postar_status("Status: Backup já em execução");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status()->texto() == "Status: Backup já em execução"; }, 5000));
    QTest::qWait(50);  // the layout follows the new text
    const std::vector<const char*> nomes = {"titulo", "subtitulo", "caixaStatus", "botaoExecutar",
                                            "legendaLog", "visaoLog", "rodape"};
    std::map<std::string, QRect> antes;
    for (const char* n : nomes) antes[n] = filho<QWidget>(n)->geometry();

    // From the 500x600 default, this adds 300 in each direction: only the log view gains the
    // height, the three stretched widgets gain the width, and centred ones move by 150.
    janela_->resize(800, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_view()->height() > antes["visaoLog"].height(); }, 5000));
    for (const char* n : nomes) {
        const QRect agora = filho<QWidget>(n)->geometry();
        const bool esticado = std::string(n) == "caixaStatus" || std::string(n) == "botaoExecutar" ||
                              std::string(n) == "visaoLog";
        EXPECT_EQ(agora.height() - antes[n].height(), std::string(n) == "visaoLog" ? 300 : 0) << n;
        EXPECT_EQ(agora.width() - antes[n].width(), esticado ? 300 : 0) << n;
    }
    // Centred ones move by half the extra width, the caption stays at the left.
    EXPECT_EQ(filho<QWidget>("titulo")->x() - antes["titulo"].x(), 150);
    EXPECT_EQ(filho<QWidget>("legendaLog")->x(), antes["legendaLog"].x());
    // The footer stays at the card's bottom.
    auto* cartao = filho<QWidget>("cartao");
    EXPECT_EQ(cartao->height() - filho<QWidget>("rodape")->geometry().bottom() - 1, 5);

    janela_->resize(300, 300);
    // The window's minimum size clamps the resize to 500x550.
    EXPECT_EQ(janela_->size(), QSize(500, 550));
    // Everything still fits at the smallest size.
    QTest::qWait(50);
    EXPECT_GT(log_view()->height(), 60);
    EXPECT_EQ(cartao->height() - filho<QWidget>("rodape")->geometry().bottom() - 1, 5);
}

TEST_F(Janela, VistaDoLogRecusaDigitacaoEColagem) {
    construir();
    QPlainTextEdit* vista = log_view();
    vista->setFocus();
    QTest::keyClicks(vista, "digitado");
    QApplication::clipboard()->setText("colado");
    // Paste and Return are tried on top of the typed text, and the view must still be empty.
    QTest::keyClick(vista, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(vista, Qt::Key_Return);
    EXPECT_EQ(vista->toPlainText(), "");

    // A logged line is shown after its "[HH:MM:SS]" stamp, which is why the search starts with
    // "]".
    log("Configurações salvas");
    ASSERT_TRUE(esperar_no_log("] Configurações salvas"));
    EXPECT_TRUE(vista->isReadOnly());
    EXPECT_TRUE(vista->toPlainText().endsWith("] Configurações salvas\n"));
}

TEST_F(Janela, LinhasDeOutrasThreadsChegamPeloLacoEmOrdem) {
    construir();
    constexpr int THREADS = 3, LINHAS = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < LINHAS; ++i) {
                // Within one thread the lines are posted in order, but the interleaving between
                // threads is arbitrary.
                log("t" + std::to_string(t) + " linha " + std::to_string(i));
                postar_status("Status: t" + std::to_string(t) + " " + std::to_string(i));
            }
        });
    for (auto& th : threads) th.join();
    // Other threads only post: nothing has reached the widgets before the loop runs.
    EXPECT_EQ(log_view()->toPlainText(), "");
    EXPECT_EQ(status()->texto(), "Status: Ocioso (Aguardando Agendamento)");

    // With every line ending in a break, the view has an empty block after the last line, so 901
    // blocks means all 900 lines arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log_view()->blockCount() > THREADS * LINHAS; }, 20000));
    const QStringList linhas = log_view()->toPlainText().split('\n');
    ASSERT_EQ(linhas.size(), THREADS * LINHAS + 1);  // every line ends in a line break
    EXPECT_EQ(linhas.last(), "");
    std::vector<int> proxima(THREADS, 0);
    for (int k = 0; k < THREADS * LINHAS; ++k) {
        // mid(11) drops the "[HH:MM:SS] " stamp, and the character after "t" is the thread, e.g.
        // "t2 linha 17" gives 2, whose next expected number is checked.
        const QString msg = linhas[k].mid(11);
        const int t = msg.mid(1, 1).toInt();
        ASSERT_EQ(msg, QString("t%1 linha %2").arg(t).arg(proxima[t])) << k;
        ++proxima[t];
    }
    const QString ultimo = status()->texto();
    // The final status is whichever thread's last post was handled last.
    EXPECT_TRUE(ultimo == "Status: t0 299" || ultimo == "Status: t1 299" || ultimo == "Status: t2 299")
        << ultimo.toStdString();
    EXPECT_EQ(status()->text(), html_com_emoji(ultimo));
    // The view keeps its end in sight.
    EXPECT_EQ(log_view()->verticalScrollBar()->value(), log_view()->verticalScrollBar()->maximum());
    EXPECT_GT(log_view()->verticalScrollBar()->maximum(), 0);
}

// The run that takes the lock waits at its share connection until the test lets it go, so the
// other click always finds the lock taken.
TEST_F(Janela, DoisCliquesDoisTrabalhadoresUmaExecucaoEUmaRecusa) {
    construir();
    // Holds the run until soltar, as the comment above the test describes.
    const teste::ExecucaoPresa presa(home);
    auto* botao = filho<QPushButton>("botaoExecutar");
    QTest::mouseClick(botao, Qt::LeftButton);
    // Two quick clicks start two workers: one takes the lock, and the other must refuse.
    QTest::mouseClick(botao, Qt::LeftButton);

    ASSERT_TRUE(esperar_no_log("] Backup já está rodando, ignorando chamada."));
    ASSERT_TRUE(esperar_no_log("] Iniciando backup..."));
    // The two workers post their texts in either order.
    const QStringList durante = {"Status: Backup já em execução", "Status: 🏃‍♀️ Executando Backup..."};
    ASSERT_TRUE(QTest::qWaitFor([&] { return durante.contains(status()->texto()); }, 5000))
        << status()->texto().toStdString();
    EXPECT_EQ(status()->palette().color(status()->foregroundRole()), SUCESSO);
    // While the run waits, the window goes on handling events.
    bool disparou = false;
    // A zero-delay timer fires only if the event loop keeps running while the run is held.
    QTimer::singleShot(0, [&] { disparou = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return disparou; }, 2000));
    EXPECT_TRUE(backup_em_andamento.load());

    presa.soltar();

    // The share that held the run answers, so the run succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status()->texto() == "Status: ✅ Ocioso (Backup Concluído)"; }, 10000))
        << status()->texto().toStdString();
    EXPECT_TRUE(esperar_no_log("] Backup(s) finalizado(s)"));
    const QString texto = log_view()->toPlainText();
    EXPECT_EQ(texto.count("] Iniciando backup...\n"), 1);
    EXPECT_EQ(texto.count("] Backup já está rodando, ignorando chamada.\n"), 1);
    EXPECT_EQ(status()->palette().color(status()->foregroundRole()), SUCESSO);
}

TEST_F(Janela, FecharEscondeOuMinimizaSemAreaDeNotificacao) {
    // Each pass builds a fresh window and destroys it at the end, so the passes do not share
    // state.
    for (const bool ha_area : {true, false}) {
        SCOPED_TRACE(ha_area ? "com área de notificação" : "sem área de notificação");
        construir(ha_area);
        QPointer<QWidget> vigia(janela_);
        QSignalSpy fechou(janela_, &QObject::destroyed);
        // close() returns false when the close is refused, and the window must not be destroyed.
        EXPECT_FALSE(janela_->close());
        QTest::qWait(50);
        ASSERT_FALSE(vigia.isNull());
        EXPECT_EQ(fechou.count(), 0);
        // With a notification area the window is hidden; without one it stays visible but
        // minimized.
        EXPECT_EQ(janela_->isVisible(), !ha_area);
        EXPECT_EQ(janela_->isMinimized(), !ha_area);

        // Lines logged meanwhile are there when the tray's "Abrir" brings it back.
        log("linha com a janela fora da tela");
        // Brings the window back the way the tray's "Abrir" does.
        mostrar_janela();
        EXPECT_TRUE(janela_->isVisible());
        EXPECT_FALSE(janela_->isMinimized());
        EXPECT_TRUE(esperar_no_log("] linha com a janela fora da tela"));
        destruir_janela();
        EXPECT_TRUE(vigia.isNull());
    }
}

TEST_F(Janela, SemJanelaOsGanchosDescartamOTexto) {
    construir();
    QPointer<QPlainTextEdit> vista(log_view());
    // After destruction the global pointer is null and the hooks drop what reaches them, but the
    // log file still receives the line.
    destruir_janela();
    EXPECT_EQ(janela.load(), nullptr);
    log("depois da janela");
    postar_status("Status: depois da janela");
    // A short wait lets any task that was posted run before the view's removal is checked.
    QTest::qWait(50);
    EXPECT_TRUE(vista.isNull());
    EXPECT_NE(teste::ler_arquivo(LOG_FILE).find("] depois da janela"), std::string::npos);
}

}  // namespace
}  // namespace halvora::ui
