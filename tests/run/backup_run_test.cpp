/*
 * Runs executar_backup end to end inside a temporary home and checks everything a run leaves
 * behind: the log lines in order, the status texts posted through the status hook, the
 * notification hook, the outcome saved in the agent state file, and the flag and lock that keep
 * two runs apart. Each case builds a fresh TempHome first, then writes its settings with salvar,
 * and only then installs Status, so the recorded texts belong to the run alone. linhas_da_execucao
 * drops the settings-save message, so the expected lists start at the run's own first line.
 */
#include "backup/backup_run.h"
#include "runtime/agent_state.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/interface_hooks.h"
#include "support/agent_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::escrever_arquivo;
using teste::TempHome;

// Status and log texts are compared byte for byte, so these escapes must match exactly what the
// run posts.
const std::string EXECUTANDO = "Status: \xF0\x9F\x8F\x83\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F Executando Backup...";
// The literal is split after the last escape because a \x escape keeps taking hex digits, and the
// d that follows would otherwise join it; adjacent literals end the escape and are concatenated.
const std::string OCIOSO = "Status: \xE2\x9C\x85 Ocioso (Backup Conclu\xC3\xAD" "do)";
const std::string SEM_DESTINO = "Status: \u26A0\uFE0F Ocioso (Nenhum destino ativo)";
const std::string FALHOU = "Status: \u274C Ocioso (Backup falhou - veja o log)";
const std::string OCUPADO = "Status: Backup já em execução";
const std::string REDE_OFF = "Backup de Rede desabilitado ou falha na conexão. Ignorando.";
const std::string LOCAL_OFF = "Backup Local desabilitado. Ignorando.";

// Builds the closing summary line of a run from its three totals, in the order copied, ignored,
// errors; totais(1, 1, 0) is the line for one copy and one skip.
std::string totais(int c, int i, int e) {
    return "Backup(s) finalizado(s) | Copiados (Total): " + std::to_string(c) + " | Ignorados (Total): " +
           std::to_string(i) + " | Erros (Total): " + std::to_string(e);
}

// Records the status texts posted by runs, in order.
struct Status {
    // Guards textos, since the hook is called from whichever thread runs the backup.
    std::mutex m;
    std::vector<std::string> textos;
    Status() {
        // The hook captures this, so a Status must outlive every run it watches; the destructor
        // removes the hook before the object goes away.
        instalar_gancho_status([this](const std::string& t) {
            std::lock_guard lk(m);
            textos.push_back(t);
        });
    }
    ~Status() { instalar_gancho_status(nullptr); }
};

using Ajustes = std::vector<std::pair<std::string, Config>>;

// Starts from config_padrao, so every key not listed keeps its default, then applies the pairs in
// order: when a key appears twice the later value wins, which DesfechoNoStatusNoAvisoENoEstado
// relies on.
void salvar(const Ajustes& valores) {
    Config c = config_padrao();
    for (const auto& [k, v] : valores) c[k] = v;
    salvar_config(c);
}

// The lines of a run in a home without Documents and Desktop.
std::vector<std::string> sem_origens(const TempHome& home) {
    // Documents comes before Desktop, the order in which a run reports missing sources.
    return {"Pasta de origem não encontrada: " + home.caminho("Documents"),
            "Pasta de origem não encontrada: " + home.caminho("Desktop")};
}

// Log messages after the settings save that prepared the test.
std::vector<std::string> linhas_da_execucao(const TempHome& home) {
    auto l = home.mensagens_log();
    // Erase-remove drops every copy of the save message, wherever it falls in the log.
    l.erase(std::remove(l.begin(), l.end(), "Configuração salva com sucesso."), l.end());
    return l;
}

// None of these settings gives a usable destination: a local_ativo of 2, an empty local_pasta and
// local_ativo given as text all end like the defaults, with both skip lines, zero totals and the
// no-destination status.
TEST(ExecutarBackup, NadaConfiguradoTresLinhasETotaisZerados) {
    const std::vector<std::pair<const char*, Ajustes>> casos = {
        {"padrão", {}},
        {"local_ativo 2", {{"local_ativo", 2}}},
        {"local sem pasta", {{"local_ativo", 1}, {"local_pasta", ""}}},
        {"local_ativo texto", {{"local_ativo", "1"}}},
    };
    for (const auto& [nome, valores] : casos) {
        // A fresh home per case keeps one case's log and files out of the next.
        TempHome home;
        salvar(valores);
        Status status;
        executar_backup();
        const auto origens = sem_origens(home);
        EXPECT_EQ(linhas_da_execucao(home), (std::vector<std::string>{"Iniciando backup...", origens[0], origens[1],
                                                                      REDE_OFF, LOCAL_OFF, totais(0, 0, 0)}))
            << nome;
        EXPECT_EQ(status.textos, (std::vector<std::string>{EXECUTANDO, SEM_DESTINO})) << nome;
        // The in-progress flag must be cleared again once the run returns.
        EXPECT_FALSE(backup_em_andamento);
    }
}

// With only the drive destination on there is nothing to upload, and its warning must come after
// the skip lines and before the totals.
TEST(ExecutarBackup, DriveSemResultadoAvisaAntesDosTotais) {
    TempHome home;
    salvar({{"gdrive_ativo", 1}});
    executar_backup();
    const auto origens = sem_origens(home);
    EXPECT_EQ(linhas_da_execucao(home),
              (std::vector<std::string>{
                  "Iniciando backup...", origens[0], origens[1], REDE_OFF, LOCAL_OFF,
                  "Google Drive ativo, mas nenhum backup primário (Rede/Local/ZIP) foi realizado para enviar.",
                  totais(0, 0, 0)}));
}

// Both sources exist, so no missing-source lines appear; with the default settings one of the two
// files is copied and the other ignored, giving 1, 1, 0 in the local line and in the totals.
TEST(ExecutarBackup, ColetaLocalContaEConclui) {
    TempHome home;
    escrever_arquivo(home.caminho("Documents/relatorio.pdf"), "pdf");
    escrever_arquivo(home.caminho("Desktop/notas.txt"), "txt");
    const std::string destino = home.caminho("Destino Local");
    salvar({{"local_ativo", 1}, {"local_pasta", destino}});
    executar_backup();
    const auto linhas = linhas_da_execucao(home);
    EXPECT_EQ(linhas, (std::vector<std::string>{"Iniciando backup...", REDE_OFF,
                                                "Iniciando cópia para a Pasta Local: " + destino + "...",
                                                "Local finalizado | Copiados: 1 | Ignorados: 1 | Erros: 0",
                                                totais(1, 1, 0)}));
    // The run writes under a BACKUP_ESTACAO01 folder inside the chosen destination.
    EXPECT_TRUE(std::filesystem::exists(destino + "/BACKUP_ESTACAO01"));
}

TEST(ExecutarBackup, DizOQueNaoFoiCopiado) {
    TempHome home;
    escrever_arquivo(home.caminho("Documents/ok.pdf"), "pdf");
    escrever_arquivo(home.caminho("Documents/grande.pdf"), "");
    // A limit of 1 MB is 1048576 bytes, so this file at 1048577 bytes is one byte over: it is
    // skipped, counted among Ignorados, and reported in its own line after the local summary.
    std::filesystem::resize_file(home.caminho("Documents/grande.pdf"), 1024 * 1024 + 1);
    const std::string destino = home.caminho("Destino");
    salvar({{"local_ativo", 1}, {"local_pasta", destino}, {"tamanho_max_mb", 1}});
    executar_backup();
    EXPECT_EQ(linhas_da_execucao(home),
              (std::vector<std::string>{"Iniciando backup...",
                                        "Pasta de origem não encontrada: " + home.caminho("Desktop"), REDE_OFF,
                                        "Iniciando cópia para a Pasta Local: " + destino + "...",
                                        "Local finalizado | Copiados: 1 | Ignorados: 1 | Erros: 0",
                                        "Acima do limite de 1 MB, não copiados: 1 arquivo(s) (contados em Ignorados)",
                                        totais(1, 1, 0)}));
}

// What the user is told at the end: the status line, a notification only when something
// failed, and the outcome kept in the state file.
TEST(ExecutarBackup, DesfechoNoStatusNoAvisoENoEstado) {
    // status is the last status text expected, codigo the result saved in the state file, and
    // no_aviso a piece the single notification must contain, or empty when no notification may be
    // sent.
    struct Caso {
        const char* nome;
        Ajustes ajustes;
        std::string status, codigo, no_aviso;
    };
    const std::vector<Caso> casos = {
        {"sucesso", {{"local_ativo", 1}}, OCIOSO, "sucesso", ""},
        {"nenhum destino", {}, SEM_DESTINO, "sem_destino", "nenhum destino ativo"},
        {"compactação que falha", {{"local_ativo", 1}, {"compactar_ativo", 1}},
         "Status: \u26A0\uFE0F Ocioso (Backup com erros - veja o log)", "com_erros", "terminou com erros: Pasta Local (compactação)"},
        {"erro fatal", {{"local_ativo", 1}, {"local_pasta", "bloqueio"}}, FALHOU, "falha", "falhou: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TempHome home;
        escrever_arquivo(home.caminho("Documents/a.pdf"), "x");
        // Every case gets a plain file named bloqueio; only the fatal case points local_pasta at
        // it, so creating the folder there is impossible.
        escrever_arquivo(home.caminho("bloqueio"), "um arquivo no caminho da pasta");
        if (c.codigo == "com_erros") {
            // A date a ZIP entry cannot hold makes the compaction fail.
            const auto em_1970 = std::chrono::system_clock::from_time_t(24 * 3600);
            std::filesystem::last_write_time(home.caminho("Documents/a.pdf"),
                                             std::chrono::file_clock::from_sys(em_1970));
        }
        // Relative local_pasta values are resolved inside the home; then a default of Destino is
        // put first, so a case's own local_pasta, applied later by salvar, overrides it.
        Ajustes ajustes = c.ajustes;
        for (auto& [k, v] : ajustes)
            if (k == "local_pasta") v = home.caminho(v.get<std::string>());
        ajustes.insert(ajustes.begin(), {"local_pasta", home.caminho("Destino")});
        salvar(ajustes);
        Status status;
        std::vector<std::string> avisos;
        instalar_gancho_aviso([&](const std::string& t) { avisos.push_back(t); });
        executar_backup();
        instalar_gancho_aviso(nullptr);
        EXPECT_EQ(status.textos.back(), c.status);
        if (c.no_aviso.empty()) {
            // The streamed message is built only when the check fails, that is when avisos is not
            // empty, so front() has an element then.
            EXPECT_TRUE(avisos.empty()) << avisos.front();
        } else {
            ASSERT_EQ(avisos.size(), 1u);
            // rfind with position 0 is a starts-with test: the notification must begin with the
            // fixed prefix.
            EXPECT_EQ(avisos[0].rfind("Backup das ", 0), 0u) << avisos[0];
            EXPECT_NE(avisos[0].find(c.no_aviso), std::string::npos) << avisos[0];
        }
        const auto ultima = carregar_estado_agente().ultima_execucao;
        ASSERT_TRUE(ultima.has_value());
        EXPECT_EQ(ultima->resultado, c.codigo);
        // Nineteen characters hold a date and a time to the second, the form the state test also
        // uses.
        EXPECT_EQ(ultima->inicio.size(), 19u);
        // Fixed-width timestamps of this form order as text the same way they order in time, so a
        // string comparison checks that the end is not before the start.
        EXPECT_GE(ultima->fim, ultima->inicio);
    }
}

// Each case makes the run fail outright: a local folder blocked by a file, a network path that is
// a number, a local path that is an array. The run must end with a fatal-error line, write no
// totals line, post the failed status and leave the lock free.
TEST(ExecutarBackup, PastaDeExecucaoImpossivelEFatalMasTerminaOciosa) {
    const std::vector<std::pair<const char*, Ajustes>> casos = {
        {"pasta local bloqueada por um arquivo", {{"local_ativo", 1}}},
        {"pasta de rede que não é texto", {{"pasta_rede", 42}, {"local_ativo", 1}}},
        {"pasta local que não é texto", {{"local_ativo", 1}, {"local_pasta", Config::array({1})}}},
    };
    for (const auto& [nome, valores] : casos) {
        TempHome home;
        escrever_arquivo(home.caminho("Documents/a.pdf"), "x");
        const std::string bloqueio = home.caminho("bloqueio");
        escrever_arquivo(bloqueio, "um arquivo no caminho");
        Config c = config_padrao();
        // The blocking file is the default local folder for all three cases; the third case
        // replaces it with an array.
        c["local_pasta"] = bloqueio;
        for (const auto& [k, v] : valores) c[k] = v;
        salvar_config(c);
        Status status;
        executar_backup();
        const auto linhas = linhas_da_execucao(home);
        ASSERT_FALSE(linhas.empty()) << nome;
        EXPECT_EQ(linhas.back().rfind("Erro fatal durante o backup: ", 0), 0u) << nome << ": " << linhas.back();
        EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                                [](const std::string& l) { return l.rfind("Backup(s) finalizado(s)", 0) == 0; }),
                  0)
            << nome;
        EXPECT_EQ(status.textos.back(), FALHOU) << nome;
        // try_lock succeeds only if the failed run released the lock; it is unlocked at once so
        // later tests find it free.
        EXPECT_TRUE(backup_lock.try_lock()) << nome;
        backup_lock.unlock();
    }
}

// The status hook holds the first run at the moment it posts the running text, inside its guard,
// so the second call on the main thread must find a run in progress and return at once with a
// refusal line and the busy status.
TEST(ExecutarBackup, SegundoPedidoDuranteUmaExecucaoERecusado) {
    TempHome home;
    std::mutex m;
    std::condition_variable cv;
    bool executando = false, liberar = false;
    std::vector<std::string> textos;
    instalar_gancho_status([&](const std::string& t) {
        std::unique_lock lk(m);
        textos.push_back(t);
        // cv.wait releases m while it blocks, which lets the main thread and the second call's
        // hook take m in the meantime.
        if (t == EXECUTANDO) {
            executando = true;
            cv.notify_all();
            cv.wait(lk, [&] { return liberar; });  // hold the first run inside its guard
        }
    });
    std::thread primeira(executar_backup);
    {
        std::unique_lock lk(m);
        // Waiting at most ten seconds keeps a run that never posts the running text from hanging
        // the test.
        ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return executando; }));
    }
    EXPECT_TRUE(backup_em_andamento);
    executar_backup();  // refused at once, without waiting
    {
        std::lock_guard lk(m);
        liberar = true;
    }
    cv.notify_all();
    primeira.join();
    instalar_gancho_status(nullptr);

    const auto linhas = home.mensagens_log();
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Backup já está rodando, ignorando chamada."), 1);
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Iniciando backup..."), 1);
    // No settings were saved, so the first run, once freed, ends with the no-destination status,
    // after the busy text of the refused call.
    EXPECT_EQ(textos, (std::vector<std::string>{EXECUTANDO, OCUPADO, SEM_DESTINO}));
}

// Fifty threads call executar_backup at once; each call either runs or is refused, so starts plus
// refusals must make fifty, and at least one must run.
TEST(ExecutarBackup, CinquentaPedidosSimultaneosNuncaSobrepoem) {
    TempHome home;
    for (int i = 0; i < 50; ++i) escrever_arquivo(home.caminho("Documents/d" + std::to_string(i) + ".docx"), "x");
    salvar({{"local_ativo", 1}, {"local_pasta", home.caminho("Destino")}});
    std::vector<std::thread> pedidos;
    for (int i = 0; i < 50; ++i) pedidos.emplace_back(executar_backup);
    for (auto& t : pedidos) t.join();

    const auto linhas = linhas_da_execucao(home);
    const long inicios = std::count(linhas.begin(), linhas.end(), "Iniciando backup...");
    const long recusas = std::count(linhas.begin(), linhas.end(), "Backup já está rodando, ignorando chamada.");
    EXPECT_EQ(inicios + recusas, 50);
    EXPECT_GE(inicios, 1);
    // Each run's lines stand together: no run starts before the one before it has ended.
    bool dentro = false;
    // A start seen while a previous run has not yet logged its totals line would mean two runs
    // overlapped.
    for (const auto& l : linhas) {
        if (l == "Iniciando backup...") {
            EXPECT_FALSE(dentro) << "duas execuções ao mesmo tempo";
            dentro = true;
        } else if (l.rfind("Backup(s) finalizado(s)", 0) == 0) {
            dentro = false;
        }
    }
    // After all threads are joined the lock must be free again.
    EXPECT_TRUE(backup_lock.try_lock());
    backup_lock.unlock();
}

}  // namespace
}  // namespace halvora
