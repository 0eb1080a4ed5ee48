#include "platform/process_runner.h"

#include "platform/handle_win.h"
#include "platform/wide.h"
#include "platform/windows_command_line.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace halvora::plataforma {

namespace {

using Relogio = std::chrono::steady_clock;

[[noreturn]] void falhar(const std::string& onde) { throw std::runtime_error(onde + ": " + texto_erro(GetLastError())); }

void abrir_nulo(Alca& a, DWORD acesso) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    a.h = CreateFileW(L"NUL", acesso, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (a.h == INVALID_HANDLE_VALUE) falhar("NUL");
}

struct Tubo {
    Alca leitura, escrita;
    std::string* destino = nullptr;
};

void abrir_tubo(Tubo& t, std::string& destino) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&t.leitura.h, &t.escrita.h, &sa, 65536)) falhar("CreatePipe");
    // Our end stays with us; only the child's end is inherited.
    SetHandleInformation(t.leitura.h, HANDLE_FLAG_INHERIT, 0);
    t.destino = &destino;
}

// The agent's own stream as an inheritable copy; the null device when the agent has none
// (a windowed program usually has no console).
void herdar(Alca& a, DWORD qual) {
    const HANDLE h = GetStdHandle(qual);
    if (h && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &a.h, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return;
    }
    a.h = nullptr;
    abrir_nulo(a, GENERIC_WRITE);
}

// Anonymous pipes have no overlapped reads: read only what is already there. True when
// something was read.
bool ler_disponivel(Tubo (&tubos)[2], std::size_t limite) {
    bool leu = false;
    for (Tubo& t : tubos) {
        while (t.leitura.h && t.destino->size() <= limite) {
            DWORD disponivel = 0;
            if (!PeekNamedPipe(t.leitura.h, nullptr, 0, nullptr, &disponivel, nullptr)) {
                t.leitura.fechar();  // the child's end is closed and the pipe is empty
                break;
            }
            if (disponivel == 0) break;
            char buf[65536];
            DWORD lidos = 0;
            if (!ReadFile(t.leitura.h, buf, std::min<DWORD>(disponivel, sizeof buf), &lidos, nullptr) || lidos == 0) {
                t.leitura.fechar();
                break;
            }
            t.destino->append(buf, lidos);
            leu = true;
        }
    }
    return leu;
}

// A job that ends every process in it when its last handle closes: on time-out, at the end
// of the command (what it left running), and when the agent itself ends, however it ends.
void criar_trabalho(Alca& trabalho) {
    trabalho.h = CreateJobObjectW(nullptr, nullptr);
    if (!trabalho.h) falhar("CreateJobObjectW");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
    limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(trabalho.h, JobObjectExtendedLimitInformation, &limites, sizeof limites))
        falhar("SetInformationJobObject");
}

std::size_t capturado(const Tubo (&tubos)[2]) {
    std::size_t n = 0;
    for (const Tubo& t : tubos) n = std::max(n, t.destino ? t.destino->size() : 0);
    return n;
}

struct ListaAtributos {
    std::vector<char> memoria;
    LPPROC_THREAD_ATTRIBUTE_LIST lista = nullptr;
    ~ListaAtributos() {
        if (lista) DeleteProcThreadAttributeList(lista);
    }
};

}  // namespace

// Each child's job closes with its handle: when the command ends, and when the agent ends.
void encerrar_processos_filhos() noexcept {}

ResultadoProcesso executar_processo(const PedidoProcesso& pedido) {
    ResultadoProcesso resultado;
    std::vector<std::string> argv{pedido.programa};
    argv.insert(argv.end(), pedido.argumentos.begin(), pedido.argumentos.end());
    std::wstring linha = largo(linha_de_comando_windows(argv));

    Alca entrada, saida, erros;
    Tubo tubos[2];
    abrir_nulo(entrada, GENERIC_READ);
    switch (pedido.saida) {
        case DestinoSaida::nulo:
            abrir_nulo(saida, GENERIC_WRITE);
            break;
        case DestinoSaida::capturado:
            abrir_tubo(tubos[0], resultado.saida);
            abrir_tubo(tubos[1], resultado.erros);
            break;
        case DestinoSaida::herdado:
            herdar(saida, STD_OUTPUT_HANDLE);
            herdar(erros, STD_ERROR_HANDLE);
            break;
    }
    const HANDLE h_saida = tubos[0].escrita.h ? tubos[0].escrita.h : saida.h;
    const HANDLE h_erros = tubos[1].escrita.h ? tubos[1].escrita.h : erros.h ? erros.h : saida.h;

    // Only these handles reach the child, whatever else the agent has made inheritable.
    std::vector<HANDLE> herdadas{entrada.h, h_saida};
    if (h_erros != h_saida) herdadas.push_back(h_erros);
    ListaAtributos atributos;
    SIZE_T tamanho = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
    atributos.memoria.resize(tamanho);
    auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(atributos.memoria.data());
    if (!InitializeProcThreadAttributeList(lista, 1, 0, &tamanho)) falhar("InitializeProcThreadAttributeList");
    atributos.lista = lista;
    if (!UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdadas.data(),
                                   herdadas.size() * sizeof(HANDLE), nullptr, nullptr)) {
        falhar("UpdateProcThreadAttribute");
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = entrada.h;
    si.StartupInfo.hStdOutput = h_saida;
    si.StartupInfo.hStdError = h_erros;
    si.lpAttributeList = lista;
    Alca trabalho;
    criar_trabalho(trabalho);
    PROCESS_INFORMATION pi{};
    // No console of its own, so nothing it asks can reach a user; started suspended, so it
    // is in the job before it can start anything.
    const BOOL criado = CreateProcessW(largo(pedido.programa).c_str(), linha.data(), nullptr, nullptr, TRUE,
                                       CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                                       nullptr, nullptr, &si.StartupInfo, &pi);
    const DWORD erro = GetLastError();
    entrada.fechar();
    saida.fechar();
    erros.fechar();
    for (Tubo& t : tubos) t.escrita.fechar();
    if (!criado) throw std::runtime_error(texto_falha_inicio(pedido.programa, texto_erro(erro)));
    Alca processo, linha_principal;
    processo.h = pi.hProcess;
    linha_principal.h = pi.hThread;
    if (!AssignProcessToJobObject(trabalho.h, processo.h)) {
        const DWORD e = GetLastError();
        TerminateProcess(processo.h, 1);
        throw std::runtime_error(texto_falha_inicio(pedido.programa, texto_erro(e)));
    }
    ResumeThread(linha_principal.h);
    linha_principal.fechar();

    const Relogio::time_point fim = Relogio::now() + pedido.limite;
    DWORD passo_ms = 1;
    for (;;) {
        // A talking child is read again soon, so it never waits long on a full pipe.
        if (ler_disponivel(tubos, pedido.limite_saida)) passo_ms = 1;
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
        const DWORD espera = static_cast<DWORD>(std::clamp<long long>(resta, 0, passo_ms));
        passo_ms = std::min<DWORD>(passo_ms * 2, 50);
        const DWORD w = WaitForSingleObject(processo.h, espera);
        if (w == WAIT_OBJECT_0) break;
        if (w == WAIT_FAILED) falhar("WaitForSingleObject");
        const bool demais = capturado(tubos) > pedido.limite_saida;
        if (demais || Relogio::now() >= fim) {
            TerminateJobObject(trabalho.h, 1);
            WaitForSingleObject(processo.h, INFINITE);
            throw std::runtime_error(demais ? texto_saida_excedida(pedido.programa, pedido.limite_saida)
                                            : texto_limite_excedido(pedido.programa, pedido.limite));
        }
    }
    ler_disponivel(tubos, pedido.limite_saida);
    if (capturado(tubos) > pedido.limite_saida)
        throw std::runtime_error(texto_saida_excedida(pedido.programa, pedido.limite_saida));
    DWORD codigo = 0;
    if (!GetExitCodeProcess(processo.h, &codigo)) falhar("GetExitCodeProcess");
    resultado.status = static_cast<int>(codigo);
    return resultado;
}

}  // namespace halvora::plataforma
