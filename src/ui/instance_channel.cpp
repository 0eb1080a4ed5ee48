/*
 * Carries the window request over a QLocalSocket. The running agent listens on a per-user socket
 * in the data folder; when it reads a line equal to PEDIDO, it shows the window and writes
 * RESPOSTA back. The second start connects, writes PEDIDO, reads back at most about one line and
 * reports the outcome through anunciar. Each accepted connection is handled on its own by atender
 * and deletes itself once it disconnects.
 */
#include "ui/instance_channel.h"

#include "platform/window_request_protocol.h"
#include "runtime/app_state.h"
#include "runtime/one_agent.h"
#include "ui/window_request_common.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <chrono>

namespace halvora::ui {

namespace {

const QByteArray PEDIDO = plataforma::PEDIDO_JANELA;
const QByteArray RESPOSTA = plataforma::RESPOSTA_JANELA;
// ESPERA_RESPOSTA converted to the plain int millisecond count that the Qt wait calls take.
constexpr int ESPERA_RESPOSTA_MS = std::chrono::milliseconds(ESPERA_RESPOSTA).count();

// A socket in the owner-only data folder.
QString nome_canal() { return QString::fromStdString(juntar_caminho(APPDATA_DIR, "agente.sock")); }

void atender(QLocalSocket* conexao) {
    QObject::connect(conexao, &QLocalSocket::disconnected, conexao, &QObject::deleteLater);
    QObject::connect(conexao, &QLocalSocket::readyRead, conexao, [conexao] {
        // Only the one short request is understood; anything else closes the connection.
        if (!conexao->canReadLine()) {
            // Without a full line yet, holding more bytes than the request means the data can no
            // longer match, so the connection is cut instead of buffering more.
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

}  // namespace

void ouvir_pedidos_de_janela(QObject* dono) {
    auto* servidor = new QLocalServer(dono);
    // UserAccessOption limits connections to the same user.
    servidor->setSocketOptions(QLocalServer::UserAccessOption);
    // This agent holds the lock, so a socket left there belongs to a dead one.
    QLocalServer::removeServer(nome_canal());
    if (!servidor->listen(nome_canal())) {
        avisar_canal_fechado(servidor->errorString().toStdString());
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
        // Each attempt waits up to one second, then pauses 200 ms, until ESPERA_CONEXAO passes; it
        // gives up early once nota_do_agente reports NOTA_SEM_TELA.
        if (canal.waitForConnected(1000)) break;
        canal.abort();
        if (nota_do_agente() == NOTA_SEM_TELA) return anunciar(ResultadoPedido::sem_tela);
        if (std::chrono::steady_clock::now() >= fim) return anunciar(ResultadoPedido::sem_resposta);
        QThread::msleep(200);
    }
    canal.write(PEDIDO);
    QByteArray resposta;
    if (canal.waitForBytesWritten(ESPERA_RESPOSTA_MS)) {
        // Reading stops at a newline, once more bytes than RESPOSTA have come, or when a wait
        // times out. The final readAll picks up anything left, and only an exact match counts as
        // shown.
        while (!resposta.contains('\n') && resposta.size() <= RESPOSTA.size() &&
               canal.waitForReadyRead(ESPERA_RESPOSTA_MS))
            resposta += canal.readAll();
        resposta += canal.readAll();
    }
    return anunciar(resposta == RESPOSTA ? ResultadoPedido::mostrada : ResultadoPedido::sem_resposta);
}

}  // namespace halvora::ui
