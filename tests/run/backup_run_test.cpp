#include "backup/backup_run.h"
#include "runtime/app_state.h"
#include "runtime/config_store.h"
#include "runtime/interface_hooks.h"
#include "support/agent_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <thread>

namespace halvora {
namespace {

using namespace std::chrono_literals;
using teste::escrever_arquivo;
using teste::TempHome;

const std::string EXECUTANDO = "Status: \xF0\x9F\x8F\x83\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F Executando Backup...";
const std::string OCIOSO = "Status: \xE2\x9C\x85 Ocioso (Backup Conclu\xC3\xAD" "do)";
const std::string OCUPADO = "Status: Backup já em execução";
const std::string REDE_OFF = "Backup de Rede desabilitado ou falha na conexão. Ignorando.";
const std::string LOCAL_OFF = "Backup Local desabilitado. Ignorando.";

std::string totais(int c, int i, int e) {
    return "Backup(s) finalizado(s) | Copiados (Total): " + std::to_string(c) + " | Ignorados (Total): " +
           std::to_string(i) + " | Erros (Total): " + std::to_string(e);
}

// Records the status texts posted by runs, in order.
struct Status {
    std::mutex m;
    std::vector<std::string> textos;
    Status() {
        instalar_gancho_status([this](const std::string& t) {
            std::lock_guard lk(m);
            textos.push_back(t);
        });
    }
    ~Status() { instalar_gancho_status(nullptr); }
};

using Ajustes = std::vector<std::pair<std::string, Config>>;

void salvar(const Ajustes& valores) {
    Config c = config_padrao();
    for (const auto& [k, v] : valores) c[k] = v;
    salvar_config(c);
}

// Log messages after the settings save that prepared the test.
std::vector<std::string> linhas_da_execucao(const TempHome& home) {
    auto l = home.mensagens_log();
    l.erase(std::remove(l.begin(), l.end(), "Configuração salva com sucesso."), l.end());
    return l;
}

TEST(ExecutarBackup, NadaConfiguradoTresLinhasETotaisZerados) {
    const std::vector<std::pair<const char*, Ajustes>> casos = {
        {"padrão", {}},
        {"local_ativo 2", {{"local_ativo", 2}}},
        {"local sem pasta", {{"local_ativo", 1}, {"local_pasta", ""}}},
        {"local_ativo texto", {{"local_ativo", "1"}}},
    };
    for (const auto& [nome, valores] : casos) {
        TempHome home;
        salvar(valores);
        Status status;
        executar_backup();
        EXPECT_EQ(linhas_da_execucao(home),
                  (std::vector<std::string>{"Iniciando backup...", REDE_OFF, LOCAL_OFF, totais(0, 0, 0)}))
            << nome;
        EXPECT_EQ(status.textos, (std::vector<std::string>{EXECUTANDO, OCIOSO})) << nome;
        EXPECT_FALSE(backup_em_andamento);
    }
}

TEST(ExecutarBackup, DriveSemResultadoAvisaAntesDosTotais) {
    TempHome home;
    salvar({{"gdrive_ativo", 1}});
    executar_backup();
    EXPECT_EQ(linhas_da_execucao(home),
              (std::vector<std::string>{
                  "Iniciando backup...", REDE_OFF, LOCAL_OFF,
                  "Google Drive ativo, mas nenhum backup primário (Rede/Local/ZIP) foi realizado para enviar.",
                  totais(0, 0, 0)}));
}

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
    EXPECT_TRUE(std::filesystem::exists(destino + "/BACKUP_ESTACAO01"));
}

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
        EXPECT_EQ(status.textos.back(), OCIOSO) << nome;
        EXPECT_TRUE(backup_lock.try_lock()) << nome;
        backup_lock.unlock();
    }
}

TEST(ExecutarBackup, SegundoPedidoDuranteUmaExecucaoERecusado) {
    TempHome home;
    std::mutex m;
    std::condition_variable cv;
    bool executando = false, liberar = false;
    std::vector<std::string> textos;
    instalar_gancho_status([&](const std::string& t) {
        std::unique_lock lk(m);
        textos.push_back(t);
        if (t == EXECUTANDO) {
            executando = true;
            cv.notify_all();
            cv.wait(lk, [&] { return liberar; });  // hold the first run inside its guard
        }
    });
    std::thread primeira(executar_backup);
    {
        std::unique_lock lk(m);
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
    EXPECT_EQ(textos, (std::vector<std::string>{EXECUTANDO, OCUPADO, OCIOSO}));
}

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
    for (const auto& l : linhas) {
        if (l == "Iniciando backup...") {
            EXPECT_FALSE(dentro) << "duas execuções ao mesmo tempo";
            dentro = true;
        } else if (l.rfind("Backup(s) finalizado(s)", 0) == 0) {
            dentro = false;
        }
    }
    EXPECT_TRUE(backup_lock.try_lock());
    backup_lock.unlock();
}

}  // namespace
}  // namespace halvora
