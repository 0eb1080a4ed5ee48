#include "platform/window_request.h"

#include "platform/handle_win.h"
#include "platform/wide.h"
#include "platform/window_request_protocol.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace halvora::plataforma {

namespace {

using Relogio = std::chrono::steady_clock;

constexpr DWORD TAMANHO_PEDIDO = sizeof PEDIDO_JANELA - 1;
constexpr DWORD TAMANHO_RESPOSTA = sizeof RESPOSTA_JANELA - 1;
// A client gets this long to send its request, and again to take the answer and close.
constexpr auto ESPERA_CLIENTE = std::chrono::seconds(2);
constexpr auto INTERVALO_TENTATIVAS = std::chrono::milliseconds(200);
// After a failed connect, so that a lasting fault does not spin the thread.
constexpr DWORD PAUSA_APOS_FALHA_MS = 200;

DWORD ms_ate(Relogio::time_point fim) {
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
    return resto > 0 ? static_cast<DWORD>(resto) : 0;
}

// Ends the overlapped operation whose start returned `iniciada`: waits `espera_ms`, or until
// `parar` (when given) is set. An operation not done by then is cancelled and its end awaited,
// so that `ov` and its buffer may be used again. True when it completed in time.
bool concluir(HANDLE h, OVERLAPPED& ov, BOOL iniciada, DWORD& bytes, DWORD espera_ms, HANDLE parar) {
    if (!iniciada && GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE eventos[2] = {ov.hEvent, parar};
    const DWORD r = WaitForMultipleObjects(parar ? 2 : 1, eventos, FALSE, espera_ms);
    if (r != WAIT_OBJECT_0) CancelIoEx(h, &ov);
    return GetOverlappedResult(h, &ov, &bytes, TRUE) && r == WAIT_OBJECT_0;
}

// Up to `maximo` bytes, less when the other end closes, fails or is late.
std::string ler(HANDLE h, OVERLAPPED& ov, DWORD maximo, Relogio::time_point fim, HANDLE parar = nullptr) {
    std::string lido;
    char bloco[16];
    while (lido.size() < maximo) {
        const DWORD pedir = std::min<DWORD>(maximo - static_cast<DWORD>(lido.size()), sizeof bloco);
        DWORD n = 0;
        if (!concluir(h, ov, ReadFile(h, bloco, pedir, nullptr, &ov), n, ms_ate(fim), parar) || n == 0) break;
        lido.append(bloco, n);
    }
    return lido;
}

bool escrever(HANDLE h, OVERLAPPED& ov, const char* texto, DWORD tamanho, Relogio::time_point fim,
              HANDLE parar = nullptr) {
    DWORD n = 0;
    return concluir(h, ov, WriteFile(h, texto, tamanho, nullptr, &ov), n, ms_ate(fim), parar) && n == tamanho;
}

// A protected DACL with one entry: all rights for the process's own user, none for anyone else.
std::wstring descritor_so_do_usuario() {
    Alca token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return {};
    DWORD tamanho = 0;
    GetTokenInformation(token.h, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    if (tamanho == 0 || !GetTokenInformation(token.h, TokenUser, dados.data(), tamanho, &tamanho)) return {};
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid, &sid)) return {};
    std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    return sddl;
}

HANDLE criar_canal(const std::string& nome) {
    const std::wstring sddl = descritor_so_do_usuario();
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (sddl.empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descritor, nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, descritor, FALSE};
    // One instance, kept for the agent's life: no moment when another process could take the
    // name, and a name someone else took first fails here instead of being shared.
    const HANDLE h = CreateNamedPipeW(largo(nome).c_str(),
                                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      64, 64, 0, &sa);
    const DWORD erro = GetLastError();
    LocalFree(descritor);
    SetLastError(erro);
    return h;
}

}  // namespace

struct OuvintePedidosJanela::Estado {
    Alca canal, parar, evento;
    std::function<bool()> ao_pedir;
    std::thread linha;

    bool parado() const { return WaitForSingleObject(parar.h, 0) == WAIT_OBJECT_0; }

    void servir() {
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = evento.h;
            DWORD n = 0;
            const BOOL r = ConnectNamedPipe(canal.h, &ov);
            const bool ligado =
                (!r && GetLastError() == ERROR_PIPE_CONNECTED) || concluir(canal.h, ov, r, n, INFINITE, parar.h);
            if (parado()) return;
            if (ligado) atender(ov);
            else if (WaitForSingleObject(parar.h, PAUSA_APOS_FALHA_MS) == WAIT_OBJECT_0) return;
            DisconnectNamedPipe(canal.h);
        }
    }

    void atender(OVERLAPPED& ov) {
        if (ler(canal.h, ov, TAMANHO_PEDIDO, Relogio::now() + ESPERA_CLIENTE, parar.h) != PEDIDO_JANELA) return;
        if (!ao_pedir()) return;
        const auto fim = Relogio::now() + ESPERA_CLIENTE;
        if (!escrever(canal.h, ov, RESPOSTA_JANELA, TAMANHO_RESPOSTA, fim, parar.h)) return;
        // Disconnecting drops what the client has not read yet: wait until it closes its end.
        ler(canal.h, ov, 1, fim, parar.h);
    }
};

OuvintePedidosJanela::OuvintePedidosJanela(const std::string& nome, std::function<bool()> ao_pedir) {
    auto e = std::make_unique<Estado>();
    e->ao_pedir = std::move(ao_pedir);
    e->canal.h = criar_canal(nome);
    if (e->canal.h == INVALID_HANDLE_VALUE) {
        erro_ = texto_erro(GetLastError());
        return;
    }
    e->parar.h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    e->evento.h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!e->parar.h || !e->evento.h) {
        erro_ = texto_erro(GetLastError());
        return;
    }
    e->linha = std::thread([p = e.get()] { p->servir(); });
    estado_ = std::move(e);
}

OuvintePedidosJanela::~OuvintePedidosJanela() {
    if (!estado_) return;
    SetEvent(estado_->parar.h);
    estado_->linha.join();
}

RespostaJanela pedir_janela_pelo_canal(const std::string& nome, std::chrono::milliseconds espera_conexao,
                                       std::chrono::milliseconds espera_resposta,
                                       const std::function<bool()>& desistir) {
    const std::wstring nome_largo = largo(nome);
    const auto fim_conexao = Relogio::now() + espera_conexao;
    Alca canal;
    for (;;) {
        // Identification only: a process that took the name cannot act as this user.
        canal.h = CreateFileW(nome_largo.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (canal.h != INVALID_HANDLE_VALUE) break;
        if (desistir() || Relogio::now() >= fim_conexao) return RespostaJanela::sem_agente;
        std::this_thread::sleep_for(INTERVALO_TENTATIVAS);
    }
    Alca evento(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!evento.h) return RespostaJanela::sem_resposta;
    OVERLAPPED ov{};
    ov.hEvent = evento.h;
    const auto fim = Relogio::now() + espera_resposta;
    if (!escrever(canal.h, ov, PEDIDO_JANELA, TAMANHO_PEDIDO, fim)) return RespostaJanela::sem_resposta;
    return ler(canal.h, ov, TAMANHO_RESPOSTA, fim) == RESPOSTA_JANELA ? RespostaJanela::mostrada
                                                                       : RespostaJanela::sem_resposta;
}

}  // namespace halvora::plataforma
