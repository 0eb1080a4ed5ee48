#include "ui/instance_channel.h"

#include "runtime/app_state.h"
#include "runtime/one_agent.h"
#include "ui/main_window.h"
#include "ui/ui_state.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSystemTrayIcon>
#include <QThread>

#include <chrono>
#include <iostream>
#include <memory>

namespace halvora::ui {

namespace {

const QByteArray PEDIDO = "mostrar\n";
const QByteArray RESPOSTA = "mostrada\n";
// The running agent may still be opening its display when the second start asks.
constexpr auto ESPERA_CONEXAO = std::chrono::seconds(10);
constexpr int ESPERA_RESPOSTA_MS = 10000;

// A socket in the owner-only data folder; a named pipe (named after that folder) on Windows,
// where pipe names live in one namespace and cannot be paths.
QString nome_canal() {
#ifdef Q_OS_WIN
    const QByteArray resumo =
        QCryptographicHash::hash(QByteArray::fromStdString(APPDATA_DIR), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("HalvoraBackupAgent-") + QString::fromLatin1(resumo);
#else
    return QString::fromStdString(juntar_caminho(APPDATA_DIR, "agente.sock"));
#endif
}

// In --silent mode the window is built on the first request; "Abrir" finds it from then on.
void mostrar_janela_pedida() {
    if (!janela.load()) construir_janela([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    mostrar_janela();
    QWidget* w = janela.load();
    w->raise();
    w->activateWindow();
}

void atender(QLocalSocket* conexao) {
    QObject::connect(conexao, &QLocalSocket::disconnected, conexao, &QObject::deleteLater);
    QObject::connect(conexao, &QLocalSocket::readyRead, conexao, [conexao] {
        // Only the one short request is understood; anything else closes the connection.
        if (!conexao->canReadLine()) {
            if (conexao->bytesAvailable() > PEDIDO.size()) conexao->abort();
            return;
        }
        if (conexao->readLine() == PEDIDO) {
            mostrar_janela_pedida();
            conexao->write(RESPOSTA);
            conexao->flush();
        }
        conexao->disconnectFromServer();
    });
}

void imprimir(const std::string& linha) { std::cout << linha << std::endl; }

}  // namespace

void ouvir_pedidos_de_janela(QObject* dono) {
    auto* servidor = new QLocalServer(dono);
    servidor->setSocketOptions(QLocalServer::UserAccessOption);
    // This agent holds the lock, so a socket left there belongs to a dead one.
    QLocalServer::removeServer(nome_canal());
    if (!servidor->listen(nome_canal())) {
        std::cerr << AGENT_NAME << ": o canal para um segundo início não abriu: "
                  << servidor->errorString().toStdString() << std::endl;
        return;
    }
    QObject::connect(servidor, &QLocalServer::newConnection, servidor, [servidor] {
        while (QLocalSocket* conexao = servidor->nextPendingConnection()) atender(conexao);
    });
}

int pedir_janela_ao_agente(int& argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto fim = std::chrono::steady_clock::now() + ESPERA_CONEXAO;
    QLocalSocket canal;
    for (;;) {
        canal.connectToServer(nome_canal());
        if (canal.waitForConnected(1000)) break;
        canal.abort();
        if (nota_do_agente() == NOTA_SEM_TELA) {
            imprimir(MSG_JA_RODANDO_SEM_TELA);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= fim) {
            imprimir(MSG_JA_RODANDO + " Ele não atendeu ao pedido para mostrar a janela.");
            return 0;
        }
        QThread::msleep(200);
    }
    canal.write(PEDIDO);
    QByteArray resposta;
    if (canal.waitForBytesWritten(ESPERA_RESPOSTA_MS)) {
        while (!resposta.contains('\n') && resposta.size() <= RESPOSTA.size() && canal.waitForReadyRead(ESPERA_RESPOSTA_MS))
            resposta += canal.readAll();
        resposta += canal.readAll();
    }
    if (resposta == RESPOSTA) imprimir(MSG_JA_RODANDO + " A janela dele foi mostrada.");
    else imprimir(MSG_JA_RODANDO + " Ele não atendeu ao pedido para mostrar a janela.");
    return 0;
}

}  // namespace halvora::ui
