// The named pipe that carries a second start's request for the window: what is answered, what
// is dropped, and that no wait on either side outlasts its bound.
#include "platform/handle_win.h"
#include "platform/window_request.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace halvora::plataforma {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// The pipe name joins the running test's name and the process id, so each test, and each test
// process running at the same time, gets its own pipe. For example, test SemOuvinteDesisteNoPrazo
// in process 4120 gets \\.\pipe\HalvoraTeste-SemOuvinteDesisteNoPrazo-4120.
std::string nome_teste() {
    return R"(\\.\pipe\HalvoraTeste-)" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "-" + std::to_string(GetCurrentProcessId());
}

// Each char becomes one wchar_t unchanged, which is only correct for ASCII text.
std::wstring largo_ascii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A listener that counts every request that reaches its callback and answers with atende, which a
// test may flip between requests. pedidos and atende are declared before canal, so they exist
// before the listener can call back, and canal is destroyed before them.
struct Ouvinte {
    std::atomic<int> pedidos{0};
    std::atomic<bool> atende{true};
    OuvintePedidosJanela canal;
    explicit Ouvinte(const std::string& nome)
        : canal(nome, [this] {
              ++pedidos;
              return atende.load();
          }) {}
};

// The last argument always returns false here. SemOuvinteDesisteNoPrazo shows that when it returns
// true the call gives up without sitting out its waits.
RespostaJanela pedir(const std::string& nome, std::chrono::milliseconds espera_conexao = 8s) {
    return pedir_janela_pelo_canal(nome, espera_conexao, 5s, [] { return false; });
}

// A client that says what it likes; retries while the one pipe instance is busy.
HANDLE conectar_cru(const std::string& nome) {
    // CreateFileW fails while the single pipe instance is held by another client. It retries every
    // 50 ms, and after 5 s it returns INVALID_HANDLE_VALUE, which every caller asserts against.
    const auto fim = Relogio::now() + 5s;
    for (;;) {
        const HANDLE h = CreateFileW(largo_ascii(nome).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE || Relogio::now() >= fim) return h;
        std::this_thread::sleep_for(50ms);
    }
}

// True when the listener closed the connection within 5 s without having written anything.
bool largado_sem_resposta(HANDLE h) {
    const auto fim = Relogio::now() + 5s;
    while (Relogio::now() < fim) {
        DWORD disponivel = 0;
        // Disconnected by the listener, or closed with it.
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &disponivel, nullptr)) {
            // Any other Peek error counts as not dropped.
            const DWORD e = GetLastError();
            return e == ERROR_PIPE_NOT_CONNECTED || e == ERROR_BROKEN_PIPE;
        }
        // Bytes waiting mean the listener wrote something, which is a reply and not a silent drop.
        if (disponivel) return false;
        std::this_thread::sleep_for(50ms);
    }
    // If the connection is still open after 5 s, the listener did not drop it.
    return false;
}

TEST(PedidoJanelaWin, PedidoAtendidoOuRecusado) {
    const std::string nome = nome_teste();
    Ouvinte ouvinte(nome);
    ASSERT_TRUE(ouvinte.canal.ouvindo()) << ouvinte.canal.erro();
    // Both waits keep their defaults, and the listener answers, so the request counts once.
    EXPECT_EQ(pedir(nome), RespostaJanela::mostrada);
    EXPECT_EQ(ouvinte.pedidos, 1);

    // Refused: the connection closes at once, the client does not sit out its wait.
    ouvinte.atende = false;
    const auto inicio = Relogio::now();
    EXPECT_EQ(pedir(nome), RespostaJanela::sem_resposta);
    // The reply wait is 5 s, so finishing under 3 s shows the client learned of the refusal from
    // the closed connection.
    EXPECT_LT(Relogio::now() - inicio, 3s);
    EXPECT_EQ(ouvinte.pedidos, 2);

    ouvinte.atende = true;
    EXPECT_EQ(pedir(nome), RespostaJanela::mostrada);
    EXPECT_EQ(ouvinte.pedidos, 3);
}

TEST(PedidoJanelaWin, SemOuvinteDesisteNoPrazo) {
    const std::string nome = nome_teste();
    auto inicio = Relogio::now();
    // There is no listener under this name, so the 600 ms connect wait runs out. The bounds check
    // that the wait is kept, but not overrun.
    EXPECT_EQ(pedir(nome, 600ms), RespostaJanela::sem_agente);
    const auto levou = Relogio::now() - inicio;
    EXPECT_GE(levou, 500ms);
    EXPECT_LT(levou, 3s);

    inicio = Relogio::now();
    // The waits are 10 s each, but the callback returns true at once, so the call must return well
    // inside them.
    EXPECT_EQ(pedir_janela_pelo_canal(nome, 10s, 10s, [] { return true; }), RespostaJanela::sem_agente);
    EXPECT_LT(Relogio::now() - inicio, 2s);
}

TEST(PedidoJanelaWin, OutroTextoELargadoSemTravarOProximo) {
    struct Caso {
        const char* nome;
        std::string envio;
        bool fecha_logo;
    };
    // Each case is input the listener does not take as a request. An empty envio writes nothing,
    // and fecha_logo closes before the proper request is sent.
    const std::vector<Caso> casos = {
        {"calado", "", false},
        {"sem fim de linha", "mostrar", false},
        {"maiusculas", "MOSTRAR\n", false},
        {"CRLF", "mostrar\r\n", false},
        {"longo", std::string(4096, 'x'), false},
        {"fecha sem dizer nada", "", true},
    };
    const std::string nome = nome_teste();
    Ouvinte ouvinte(nome);
    ASSERT_TRUE(ouvinte.canal.ouvindo()) << ouvinte.canal.erro();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Alca cru(conectar_cru(nome));
        ASSERT_NE(cru.h, INVALID_HANDLE_VALUE);
        DWORD escritos = 0;
        if (!caso.envio.empty())
            WriteFile(cru.h, caso.envio.data(), static_cast<DWORD>(caso.envio.size()), &escritos, nullptr);
        if (caso.fecha_logo) cru.fechar();
        // The pipe has one instance: this request is served only once the bad client is dropped.
        EXPECT_EQ(pedir(nome), RespostaJanela::mostrada);
        if (!caso.fecha_logo) {
            // A client closed at once has nothing left to check.
            EXPECT_TRUE(largado_sem_resposta(cru.h));
        }
    }
    // One count per case shows that only the proper requests reached the callback, never the bad
    // clients.
    EXPECT_EQ(ouvinte.pedidos, static_cast<int>(casos.size()));
}

TEST(PedidoJanelaWin, DestrutorNaoEsperaClienteCalado) {
    const std::string nome = nome_teste();
    auto ouvinte = std::make_unique<Ouvinte>(nome);
    ASSERT_TRUE(ouvinte->canal.ouvindo()) << ouvinte->canal.erro();
    Alca cru(conectar_cru(nome));
    ASSERT_NE(cru.h, INVALID_HANDLE_VALUE);
    // This gives the listener time to take the silent connection, so the destructor runs while it
    // waits on that client.
    std::this_thread::sleep_for(200ms);
    const auto inicio = Relogio::now();
    ouvinte.reset();
    // The listener gives a client 2 s to speak: stopping must not wait for that.
    EXPECT_LT(Relogio::now() - inicio, 1s);
    EXPECT_TRUE(largado_sem_resposta(cru.h));
}

TEST(PedidoJanelaWin, NomeJaTomadoFalhaESoODonoAcessa) {
    const std::string nome = nome_teste();
    Ouvinte primeiro(nome);
    ASSERT_TRUE(primeiro.canal.ouvindo()) << primeiro.canal.erro();
    Ouvinte segundo(nome);
    // A second listener on a taken name does not listen and reports why, and requests still reach
    // only the first.
    EXPECT_FALSE(segundo.canal.ouvindo());
    EXPECT_FALSE(segundo.canal.erro().empty());
    EXPECT_EQ(pedir(nome), RespostaJanela::mostrada);
    EXPECT_EQ(primeiro.pedidos, 1);
    EXPECT_EQ(segundo.pedidos, 0);

    // The pipe's DACL: one entry, for the user running the test.
    Alca cru(conectar_cru(nome));
    ASSERT_NE(cru.h, INVALID_HANDLE_VALUE);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    // GetSecurityInfo allocates descritor, and dacl points into it, so descritor is released with
    // LocalFree only after the ACE is read.
    ASSERT_EQ(GetSecurityInfo(cru.h, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descritor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    Alca token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h));
    // TOKEN_USER is followed by its SID in the same buffer. If 256 bytes are too few,
    // GetTokenInformation fails the assertion.
    alignas(TOKEN_USER) unsigned char dados[256];
    DWORD tamanho = 0;
    ASSERT_TRUE(GetTokenInformation(token.h, TokenUser, dados, sizeof dados, &tamanho));
    EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    // SidStart is where the SID begins inside the ACE, so its address is the ACE's SID.
    EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                         reinterpret_cast<TOKEN_USER*>(dados)->User.Sid));
    LocalFree(descritor);
}

}  // namespace
}  // namespace halvora::plataforma
