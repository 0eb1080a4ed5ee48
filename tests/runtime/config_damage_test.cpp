// A settings file that opens but cannot be read, is damaged, too large or too deep: the load
// gives the defaults without crashing or blocking, says why once, and the next save keeps
// the damaged file aside instead of destroying it. Passwords that cannot be turned back.
#include "platform/secret_store.h"
#include "runtime/app_state.h"
#include "runtime/config_file.h"
#include "runtime/config_store.h"
#include "runtime/protected_password.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

const std::string AVISO = "Arquivo de configurações danificado (";

size_t contar_comecando(const std::vector<std::string>& linhas, const std::string& prefixo) {
    size_t n = 0;
    for (const auto& l : linhas) n += l.rfind(prefixo, 0) == 0;
    return n;
}

// Runs `f` on a thread of its own and waits at most `limite`; a FIFO that blocks an open is
// then opened read-write here, which releases the blocked open so the thread can end.
template <typename T>
std::optional<T> sem_travar(std::function<T()> f, const std::string& fifo, std::chrono::seconds limite = 5s) {
    auto futuro = std::async(std::launch::async, std::move(f));
    if (futuro.wait_for(limite) == std::future_status::ready) return futuro.get();
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    futuro.wait();
    if (fd >= 0) ::close(fd);
    return std::nullopt;
}

std::string aninhado(int niveis) { return "{\"hora1\": " + std::string(niveis - 1, '[') + std::string(niveis - 1, ']') + "}"; }

TEST(ConfigDanificada, PadraoComUmaLinhaDoMotivoECopiaGuardadaAoSalvar) {
    struct Caso {
        const char* nome;
        std::string conteudo;
        const char* motivo;
    };
    const std::vector<Caso> casos = {
        {"json inválido", "{\"hora1\": ", "não é um JSON válido"},
        {"número sem tamanho", "{\"hora1\": 1e999}", "não é um JSON válido"},
        {"vazio", "", "arquivo vazio"},
        {"marca BOM", "\xEF\xBB\xBF{\"hora1\": \"09\"}", "marca de ordem de bytes"},
        {"utf-16", std::string("\xFF\xFE{\0\"\0}\0", 8), "UTF-16"},
        {"lista", "[1, 2]", "não é um objeto JSON"},
        {"maior que 1 MiB", "{\"a\": \"" + std::string(LIMITE_ARQUIVO_CONFIG, 'x') + "\"}", "arquivo maior que 1048576 bytes"},
        // 90 000 levels with keys missing once crashed the agent on every start.
        {"90 000 níveis", aninhado(90000), "mais de 32 níveis"},
        {"33 níveis", aninhado(33), "mais de 32 níveis"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TempHome home;
        escrever_arquivo(CONFIG_FILE, caso.conteudo);
        EXPECT_EQ(carregar_config(), config_padrao());
        EXPECT_EQ(carregar_config(), config_padrao());
        const auto linhas = home.mensagens_log();
        ASSERT_EQ(linhas.size(), 1u) << ::testing::PrintToString(linhas);
        EXPECT_EQ(linhas[0].rfind(AVISO + CONFIG_FILE + ": ", 0), 0u) << linhas[0];
        EXPECT_NE(linhas[0].find(caso.motivo), std::string::npos) << linhas[0];
        EXPECT_EQ(ler_arquivo(CONFIG_FILE), caso.conteudo);  // a load repairs nothing

        Config cfg = carregar_config();
        cfg["hora1"] = "07";
        salvar_config(cfg);
        EXPECT_EQ(ler_arquivo(CONFIG_FILE + ".danificado"), caso.conteudo);
        EXPECT_EQ(carregar_config()["hora1"], "07");
        EXPECT_EQ(home.mensagens_log().back(), "Configuração salva com sucesso.");
    }
}

TEST(ConfigDanificada, LimitesAceitamOQueCabe) {
    TempHome home;
    escrever_arquivo(CONFIG_FILE, aninhado(32));
    EXPECT_EQ(carregar_config()["hora1"].dump().size(), 62u);
    EXPECT_TRUE(home.mensagens_log().empty());
    EXPECT_EQ(profundidade_json(R"({"a": "[[[[{{{", "b": [{"c": "\"]]"}]})"), 3);
}

TEST(ConfigDanificada, CadaDanoNovoUmaLinhaECopiasNumeradasNuncaSobrescritas) {
    TempHome home;
    const std::vector<std::string> danos = {"{x", "{y", "{z"};
    for (size_t i = 0; i < danos.size(); ++i) {
        escrever_arquivo(CONFIG_FILE, danos[i]);
        carregar_config();
        carregar_config();
        salvar_config(config_padrao());
    }
    EXPECT_EQ(contar_comecando(home.mensagens_log(), AVISO), 3u);
    EXPECT_EQ(ler_arquivo(CONFIG_FILE + ".danificado"), "{x");
    EXPECT_EQ(ler_arquivo(CONFIG_FILE + ".danificado.1"), "{y");
    EXPECT_EQ(ler_arquivo(CONFIG_FILE + ".danificado.2"), "{z");
    // A good file in between ends the report; the same damage coming back is told again.
    escrever_arquivo(CONFIG_FILE, "{x");
    carregar_config();
    salvar_config(config_padrao());
    carregar_config();
    escrever_arquivo(CONFIG_FILE, "{x");
    carregar_config();
    EXPECT_EQ(contar_comecando(home.mensagens_log(), AVISO), 5u);
    EXPECT_EQ(ler_arquivo(CONFIG_FILE + ".danificado.3"), "{x");
}

// The agent used to abort (std::ios_failure) on a folder; a FIFO blocked it for good.
TEST(ConfigDanificada, PastaOuFifoNoLugarNaoDerrubamNemTravam) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "fifo" : "pasta");
        TempHome home;
        if (fifo) ASSERT_EQ(::mkfifo(CONFIG_FILE.c_str(), 0600), 0);
        else fs::create_directories(CONFIG_FILE);
        const auto cfg = sem_travar<Config>([] { return carregar_config(); }, CONFIG_FILE);
        ASSERT_TRUE(cfg.has_value()) << "a leitura travou";
        EXPECT_EQ(*cfg, config_padrao());
        const auto linhas = home.mensagens_log();
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_NE(linhas[0].find("não é um arquivo comum"), std::string::npos) << linhas[0];
        // Nothing to keep aside: the FIFO is replaced, the folder still makes the save fail.
        salvar_config(config_padrao());
        EXPECT_FALSE(fs::exists(CONFIG_FILE + ".danificado"));
        EXPECT_EQ(fs::is_regular_file(CONFIG_FILE), fifo);
    }
}

TEST(SenhasDanificadas, ValorQueNaoVoltaDaUmaLinhaComAChaveENuncaOSegredo) {
    TempHome home;
    Config cfg = config_padrao();
    cfg["senha_rede"] = "segredo-rede";
    cfg["compactar_senha"] = "segredo-zip";
    salvar_config(cfg);
    const std::string arquivo = ler_arquivo(CONFIG_FILE);
    // Another account's key.
    fs::remove_all(home.caminho(".local/share/halvora-backup-agent"));
    for (int i = 0; i < 3; ++i) {
        const Config lido = carregar_config();
        EXPECT_EQ(lido["senha_rede"], "");
        EXPECT_EQ(lido["compactar_senha"], "");
    }
    const auto linhas = home.mensagens_log();
    ASSERT_EQ(linhas.size(), 3u) << ::testing::PrintToString(linhas);
    EXPECT_NE(linhas[1].find("'senha_rede'"), std::string::npos) << linhas[1];
    EXPECT_NE(linhas[2].find("'compactar_senha'"), std::string::npos) << linhas[2];
    const std::string log = ler_arquivo(LOG_FILE);
    const std::string protegido = Config::parse(arquivo)["senha_rede"].get<std::string>();
    for (const std::string& segredo : {std::string("segredo"), protegido.substr(std::string(MARCADOR_SENHA).size())})
        EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
}

TEST(SenhasDanificadas, SenhaQueNaoETextoESalvaProtegida) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"483920", "483920"}, {"12.5", "12.5"}, {"true", "true"}, {"[\"a\", 7]", "[\"a\",7]"}, {"{\"k\": 1}", "{\"k\":1}"},
    };
    for (const auto& [json, texto] : casos) {
        SCOPED_TRACE(json);
        TempHome home;
        escrever_arquivo(CONFIG_FILE, "{\"senha_rede\": " + json + ", \"compactar_senha\": null}");
        salvar_config(carregar_config());
        const Config bruto = Config::parse(ler_arquivo(CONFIG_FILE));
        ASSERT_TRUE(bruto["senha_rede"].is_string());
        EXPECT_EQ(bruto["senha_rede"].get<std::string>().rfind(MARCADOR_SENHA, 0), 0u) << bruto["senha_rede"];
        EXPECT_EQ(bruto["compactar_senha"], "");
        EXPECT_EQ(carregar_config()["senha_rede"], texto);
    }
}

TEST(SenhasDanificadas, ChaveLegivelPorOutrosFicaSoDoDonoEChaveFifoNaoTrava) {
    TempHome home;
    Config cfg = config_padrao();
    cfg["senha_rede"] = "s";
    salvar_config(cfg);
    const std::string chave = home.caminho(".local/share/halvora-backup-agent/senhas.key");
    ASSERT_EQ(::chmod(chave.c_str(), 0644), 0);
    EXPECT_EQ(carregar_config()["senha_rede"], "s");
    struct stat st {};
    ASSERT_EQ(::stat(chave.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto linhas = home.mensagens_log();
    ASSERT_FALSE(linhas.empty());
    EXPECT_NE(linhas.back().find(chave), std::string::npos) << linhas.back();
    EXPECT_NE(linhas.back().find("0600"), std::string::npos) << linhas.back();
    carregar_config();
    EXPECT_EQ(home.mensagens_log().size(), linhas.size());  // fixed once, told once

    fs::remove(chave);
    ASSERT_EQ(::mkfifo(chave.c_str(), 0600), 0);
    const auto lido = sem_travar<Config>([] { return carregar_config(); }, chave);
    ASSERT_TRUE(lido.has_value()) << "a leitura da chave travou";
    EXPECT_EQ((*lido)["senha_rede"], "");
}

#ifdef __linux__
TEST(SenhasDanificadas, ProcessoSemCopiaDeMemoria) {
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE), 1);
    plataforma::impedir_copia_da_memoria();
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
}
#endif

}  // namespace
}  // namespace halvora
