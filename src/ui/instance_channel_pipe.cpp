// The Windows build's static Qt has no network module: the request comes over a named pipe
// served on a thread of its own, and the window is still shown on the interface thread.
#include "ui/instance_channel.h"

#include "platform/window_request.h"
#include "runtime/app_state.h"
#include "runtime/one_agent.h"
#include "ui/window_request_common.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMetaObject>

#include <future>
#include <memory>
#include <mutex>

namespace halvora::ui {

namespace {

// How long the pipe's thread waits for the interface thread to show the window; less than the
// second start waits for the answer.
constexpr auto ESPERA_INTERFACE = std::chrono::seconds(8);

// Pipe names live in one namespace for the whole machine and cannot be paths: named after the
// data folder, so each user (and each data folder) has its own.
std::string nome_canal() {
    const QByteArray resumo =
        QCryptographicHash::hash(QByteArray::fromStdString(APPDATA_DIR), QCryptographicHash::Sha256).toHex().left(16);
    return R"(\\.\pipe\HalvoraBackupAgent-)" + resumo.toStdString();
}

// Lives as long as its owner and hands each request from the pipe's thread to the interface
// thread.
class CanalJanela : public QObject {
public:
    explicit CanalJanela(QObject* dono) : QObject(dono) {}

    ~CanalJanela() override {
        {
            const std::lock_guard trava(mutex_);
            fechando_ = true;
        }
        // A request still queued is dropped: its promise breaks and the pipe's thread stops
        // waiting at once, so the listener below stops promptly.
        QCoreApplication::removePostedEvents(this);
        ouvinte_.reset();
    }

    void ouvir() {
        ouvinte_ = std::make_unique<plataforma::OuvintePedidosJanela>(nome_canal(), [this] { return mostrar(); });
        if (!ouvinte_->ouvindo()) avisar_canal_fechado(ouvinte_->erro());
    }

private:
    // On the pipe's thread. Never a blocking queued call: at exit the interface thread may be
    // waiting for this thread.
    bool mostrar() {
        auto feito = std::make_shared<std::promise<void>>();
        std::future<void> futuro = feito->get_future();
        {
            const std::lock_guard trava(mutex_);
            if (fechando_) return false;
            QMetaObject::invokeMethod(
                this,
                [feito] {
                    mostrar_janela_pedida();
                    feito->set_value();
                },
                Qt::QueuedConnection);
        }
        if (futuro.wait_for(ESPERA_INTERFACE) != std::future_status::ready) return false;
        try {
            futuro.get();
            return true;
        } catch (const std::future_error&) {
            return false;
        }
    }

    std::mutex mutex_;
    bool fechando_ = false;
    std::unique_ptr<plataforma::OuvintePedidosJanela> ouvinte_;
};

}  // namespace

void ouvir_pedidos_de_janela(QObject* dono) { (new CanalJanela(dono))->ouvir(); }

int pedir_janela_ao_agente(int&, char**) {
    const auto sem_tela = [] { return nota_do_agente() == NOTA_SEM_TELA; };
    const auto resposta = plataforma::pedir_janela_pelo_canal(nome_canal(), ESPERA_CONEXAO, ESPERA_RESPOSTA, sem_tela);
    if (resposta == plataforma::RespostaJanela::sem_agente && sem_tela()) return anunciar(ResultadoPedido::sem_tela);
    return anunciar(resposta == plataforma::RespostaJanela::mostrada ? ResultadoPedido::mostrada
                                                                     : ResultadoPedido::sem_resposta);
}

}  // namespace halvora::ui
