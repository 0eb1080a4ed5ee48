/*
 * Checks the settings store inside a temporary home. Saved text must match reference files written
 * by Python's json.dumps, and a bad file makes the load fall back to the defaults without touching
 * it. Keys missing from a file are appended in the defaults' order. Passwords reach the disk only
 * in protected form and come back exact, and a failed save logs an error and leaves no temporary
 * file. dado reads reference files from HALVORA_TEST_DATA, and substituir puts the temporary home
 * into their @HOME@ placeholder so paths in the defaults match.
 */
#include "runtime/app_state.h"
#include "runtime/base64.h"
#include "runtime/config_store.h"
#include "runtime/protected_password.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace halvora {
namespace {

using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

std::string dado(const std::string& nome) { return ler_arquivo(std::string(HALVORA_TEST_DATA) + "/" + nome); }

std::string substituir(std::string s, const std::string& de, const std::string& para) {
    // The search resumes just past the inserted text, so a replacement that itself contains `de`
    // is not replaced again: "a" with "aa" in "a" gives "aa", not an endless loop.
    for (size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
    return s;
}

// The expected texts were produced by json.dumps(record, indent=4, ensure_ascii=False).
TEST(FormatoConfig, PadraoSalvoIgualAoJsonDumpsDoPython) {
    TempHome home;
    salvar_config(config_padrao());
    EXPECT_EQ(ler_arquivo(CONFIG_FILE), substituir(dado("padrao.json"), "@HOME@", home.raiz()));
    // The default record holds 34 keys; the count of 35 in a later test is derived from this
    // number.
    EXPECT_EQ(config_padrao().size(), 34u);
}

TEST(FormatoConfig, RegistroVariadoIgualAoJsonDumpsDoPython) {
    TempHome home;
    teste::escrever_arquivo(CONFIG_FILE, dado("registro_variado_entrada.json"));
    Config cfg = carregar_config();
    salvar_config(cfg);
    // The file's own keys come first, in its order, then the 26 defaults it lacks.
    const std::string salvo = ler_arquivo(CONFIG_FILE);
    const std::string esperado = dado("registro_variado.json");
    ASSERT_GE(salvo.size(), esperado.size());
    // The last two characters are left out because the saved record continues with the added
    // defaults where the reference closes its object. Only the prefix up to the input's last key
    // is compared.
    EXPECT_EQ(salvo.substr(0, esperado.size() - 2), esperado.substr(0, esperado.size() - 2));
    EXPECT_EQ(salvo.back(), '}');
    // Rendering the parsed input alone, with no defaults merged in, must give the reference text
    // exactly.
    EXPECT_EQ(texto_config(Config::parse(dado("registro_variado_entrada.json"))), esperado);
}

TEST(CarregarConfig, ArquivosInvalidosDaoOPadraoSemTocarNoArquivo) {
    // Every case, including a top-level number or null and invalid UTF-8 inside a string, must
    // load as the defaults and leave the bytes on disk as they were.
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"marca BOM", "\xEF\xBB\xBF{\"hora1\": \"09\"}"},
        {"lista", "[1, 2]"},
        {"numero", "42"},
        {"null", "null"},
        {"json inválido", "{\"hora1\": "},
        {"vazio", ""},
        {"utf-8 inválido", "{\"hora1\": \"\xC3\x28\"}"},
    };
    for (const auto& [nome, conteudo] : casos) {
        TempHome home;
        escrever_arquivo(CONFIG_FILE, conteudo);
        EXPECT_EQ(carregar_config(), config_padrao()) << nome;
        EXPECT_EQ(ler_arquivo(CONFIG_FILE), conteudo) << nome;
    }
}

TEST(CarregarConfig, SemArquivoDaOPadraoENaoCriaNada) {
    TempHome home;
    EXPECT_EQ(carregar_config(), config_padrao());
    EXPECT_FALSE(std::filesystem::exists(CONFIG_FILE));
}

TEST(CarregarConfig, ChavesFaltantesVemDepoisNaOrdemDoPadrao) {
    TempHome home;
    escrever_arquivo(CONFIG_FILE, R"({"hora1": 8, "chave_nova": {"a": [1]}, "agendar_tipo": "semanal"})");
    const Config cfg = carregar_config();
    // hora1 and agendar_tipo are default keys and chave_nova is not. So 3 file keys plus the 32
    // defaults the file lacks (34 − 2) give 35.
    ASSERT_EQ(cfg.size(), 35u);
    std::vector<std::string> chaves;
    for (const auto& [k, v] : cfg.items()) chaves.push_back(k);
    EXPECT_EQ(chaves[0], "hora1");
    EXPECT_EQ(chaves[1], "chave_nova");
    EXPECT_EQ(chaves[2], "agendar_tipo");
    EXPECT_EQ(chaves[3], "modo_agendamento");
    EXPECT_EQ(chaves[4], "minuto1");
    EXPECT_EQ(chaves.back(), "executar_perdido");
    EXPECT_EQ(cfg["hora1"], 8);  // type kept
    EXPECT_EQ(cfg["chave_nova"], Config::parse(R"({"a": [1]})"));

    salvar_config(cfg);
    // A save followed by a load gives back the same record, key order and extra key included.
    EXPECT_EQ(carregar_config(), cfg);
}

TEST(Senhas, NuncaFicamEmClaroNoArquivoEVoltamExatas) {
    TempHome home;
    Config cfg = config_padrao();
    cfg["senha_rede"] = "s3cr3t";
    cfg["compactar_senha"] = "zíp";
    const Config original = cfg;
    salvar_config(cfg);
    // Protection is applied to a copy, so the record passed to the save still holds the plain
    // passwords.
    EXPECT_EQ(cfg, original);  // the caller's record is not changed

    const std::string arquivo = ler_arquivo(CONFIG_FILE);
    for (const std::string& segredo : {std::string("s3cr3t"), std::string("zíp")}) {
        EXPECT_EQ(arquivo.find(segredo), std::string::npos) << segredo;
        EXPECT_EQ(arquivo.find(base64_codificar(segredo)), std::string::npos) << segredo;
        // The secret must not appear in either form base64_codificar produces, so a plain encoding
        // would fail this check.
        EXPECT_EQ(arquivo.find(base64_codificar(segredo, true)), std::string::npos) << segredo;
    }
    EXPECT_NE(arquivo.find(MARCADOR_SENHA), std::string::npos);

    const Config lido = carregar_config();
    EXPECT_EQ(lido["senha_rede"], "s3cr3t");
    EXPECT_EQ(lido["compactar_senha"], "zíp");
}

TEST(Senhas, ValorSemMarcadorEUsadoEmClaroESalvoProtegido) {
    TempHome home;
    // A value without MARCADOR_SENHA is taken as a plain password: it is used as is and written
    // protected on the next save.
    escrever_arquivo(CONFIG_FILE, R"({"senha_rede": "antiga 123"})");
    Config cfg = carregar_config();
    EXPECT_EQ(cfg["senha_rede"], "antiga 123");
    salvar_config(cfg);
    EXPECT_EQ(ler_arquivo(CONFIG_FILE).find("antiga 123"), std::string::npos);
    EXPECT_EQ(carregar_config()["senha_rede"], "antiga 123");
}

TEST(Senhas, ValorProtegidoQueNaoVoltaCarregaVazio) {
    TempHome home;
    Config cfg = config_padrao();
    cfg["senha_rede"] = "segredo";
    salvar_config(cfg);
    // Another account's key: the same file under a fresh key cannot be turned back.
    std::filesystem::remove_all(home.caminho(".local/share/halvora-backup-agent"));
    const std::vector<std::string> danificados = {
        "", std::string(MARCADOR_SENHA) + "!!!não é base64", std::string(MARCADOR_SENHA) + "AAAA"};
    EXPECT_EQ(carregar_config()["senha_rede"], "");
    for (const auto& valor : danificados) {
        // The file holds only this one key; every other key comes from the defaults.
        escrever_arquivo(CONFIG_FILE, Config{{"senha_rede", valor}}.dump());
        EXPECT_EQ(carregar_config()["senha_rede"], "") << valor;
    }
}

TEST(Senhas, ArquivosSoDoDono) {
    TempHome home;
    Config cfg = config_padrao();
    cfg["senha_rede"] = "x";
    salvar_config(cfg);
    struct stat st{};
    ASSERT_EQ(stat(CONFIG_FILE.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(home.caminho(".local/share/halvora-backup-agent/senhas.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key lives outside the data folder, so copying that folder does not carry it.
    EXPECT_EQ(home.caminho(".local/share/halvora-backup-agent/senhas.key").find(APPDATA_DIR), std::string::npos);
}

TEST(SalvarConfig, FalhaELogadaENaoDeixaTemporario) {
    TempHome home;
    salvar_config(config_padrao());
    EXPECT_EQ(home.mensagens_log().back(), "Configuração salva com sucesso.");

    // A folder standing where the settings file must go makes the rename fail.
    std::filesystem::remove(CONFIG_FILE);
    // A folder with a child cannot be replaced by a rename, so the final step of the save fails.
    std::filesystem::create_directories(CONFIG_FILE + "/bloqueio");
    salvar_config(config_padrao());
    const std::string ultima = home.mensagens_log().back();
    EXPECT_EQ(ultima.rfind("Erro ao salvar config: ", 0), 0u) << ultima;
    // No file with the .tmp extension may remain in the data folder after the failed save.
    for (const auto& e : std::filesystem::directory_iterator(APPDATA_DIR))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(SalvarConfig, TextoInvalidoNaoGravaNada) {
    TempHome home;
    Config cfg = config_padrao();
    // A value that is not valid text must make the save fail before anything is written, so no
    // settings file appears.
    cfg["desenvolvedor"] = std::string("\xFF\xFE");
    salvar_config(cfg);
    EXPECT_FALSE(std::filesystem::exists(CONFIG_FILE));
    EXPECT_EQ(home.mensagens_log().back().rfind("Erro ao salvar config: ", 0), 0u);
}

TEST(SalvarConfig, TemporarioDeUmProcessoMortoSomeNoProximoSalvamento) {
    TempHome home;
    // The name follows the save's temporary-file pattern; the next save must remove it.
    const std::string orfao = APPDATA_DIR + "/.config_backup.json.999999999.tmp";
    escrever_arquivo(orfao, "{\"meio");
    salvar_config(config_padrao());
    EXPECT_FALSE(std::filesystem::exists(orfao));
}

TEST(Flags, ValoresLigadosEDesligados) {
    const std::vector<std::pair<Config, bool>> casos = {
        {0, false}, {1, true}, {2, true}, {-1, true}, {0.0, false}, {0.5, true}, {false, false},
        {true, true}, {"", false}, {"0", true}, {nullptr, false}, {Config::array(), false}, {Config::array({1}), true},
    };
    for (const auto& [valor, ligado] : casos) EXPECT_EQ(flag_ligada(valor), ligado) << valor.dump();
    EXPECT_TRUE(igual_a_um(1));
    EXPECT_TRUE(igual_a_um(true));
    EXPECT_FALSE(igual_a_um(2));
    // igual_a_um accepts only the number 1 and true; the string "1" and the number 2 do not count.
    EXPECT_FALSE(igual_a_um("1"));
}

}  // namespace
}  // namespace halvora
