// The runtime's Windows side for real: the Run value in the registry, DPAPI-protected
// passwords, CR LF files and a data folder whose path holds accents.
#include "platform/wide.h"
#include "runtime/app_state.h"
#include "runtime/autostart.h"
#include "runtime/base64.h"
#include "runtime/config_store.h"
#include "runtime/event_log.h"
#include "runtime/protected_password.h"
#include "runtime/utf8_path.h"
#include "support/ambiente_win.h"

#include <windows.h>
#include <dpapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvora {
namespace {

using teste::ler_arquivo;
using teste::PerfilTemporario;

// The per-user Run key that autostart writes to and these tests read back.
constexpr const wchar_t* CHAVE_RUN = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct ValorRegistro {
    DWORD tipo = 0;
    std::wstring texto;
};

// Reads the HalvoraBackupAgent value in two calls: the first, with a null buffer, gives its size
// in bytes, the second fills a wide buffer of bytes / 2 characters. Trailing NULs are dropped, so
// L"a" stored with its terminator as 4 bytes gives 2 characters and then L"a". It returns nullopt
// when the key does not open or either query fails, as when the value is absent.
std::optional<ValorRegistro> ler_valor_run() {
    HKEY chave = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CHAVE_RUN, 0, KEY_QUERY_VALUE, &chave) != ERROR_SUCCESS) return std::nullopt;
    ValorRegistro v;
    DWORD bytes = 0;
    LONG r = RegQueryValueExW(chave, L"HalvoraBackupAgent", nullptr, &v.tipo, nullptr, &bytes);
    if (r == ERROR_SUCCESS) {
        std::wstring buf(bytes / sizeof(wchar_t), L'\0');
        r = RegQueryValueExW(chave, L"HalvoraBackupAgent", nullptr, &v.tipo, reinterpret_cast<BYTE*>(buf.data()),
                             &bytes);
        buf.resize(bytes / sizeof(wchar_t));
        while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
        v.texto = buf;
    }
    RegCloseKey(chave);
    if (r != ERROR_SUCCESS) return std::nullopt;
    return v;
}

// Only tells whether the key exists; it is used after RegDeleteTreeW to show that autostart does
// not create the key again.
bool chave_run_existe() {
    HKEY chave = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CHAVE_RUN, 0, KEY_READ, &chave) != ERROR_SUCCESS) return false;
    RegCloseKey(chave);
    return true;
}

class AutostartWin : public ::testing::Test {
protected:
    // preparar_agente points the agent at the temporary profile; the Run key is then created if it
    // is absent, so each test starts with it in place.
    void SetUp() override {
        perfil.preparar_agente();
        HKEY chave = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CHAVE_RUN, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &chave, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(chave);
    }
    // Later tests in this prefix expect the Run key as Windows has it.
    void TearDown() override { SetUp(); }

    PerfilTemporario perfil;
};

// A REG_DWORD of 7 is planted under the agent's value name first. For the real executable and for
// an accented path with spaces, the value must become REG_SZ holding the quoted path followed by
// --silent. Each call logs one line, two in all.
TEST_F(AutostartWin, ValorRunEhOExecutavelEntreAspasComSilent) {
    // A value of that name of another type is overwritten whatever it held.
    HKEY chave = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, CHAVE_RUN, 0, KEY_SET_VALUE, &chave), ERROR_SUCCESS);
    const DWORD antigo = 7;
    RegSetValueExW(chave, L"HalvoraBackupAgent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&antigo), sizeof antigo);
    RegCloseKey(chave);

    const std::string real = EXECUTABLE_PATH;
    ASSERT_FALSE(real.empty());
    for (const std::string& exe : {real, std::string("C:\\Programas Ação\\Halvora Agente\\agente.exe")}) {
        // The process-wide executable path is set so that autostart writes this path.
        EXECUTABLE_PATH = exe;
        adicionar_inicio_automatico();
        const auto v = ler_valor_run();
        ASSERT_TRUE(v.has_value()) << exe;
        EXPECT_EQ(v->tipo, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(v->texto, L"\"" + plataforma::largo(exe) + L"\" --silent");
        EXPECT_EQ(perfil.mensagens_log().back(), "Início automático configurado: " + exe);
    }
    EXPECT_EQ(perfil.mensagens_log().size(), 2u);
}

// With the Run key deleted, autostart logs exactly one error line carrying some error text after
// its prefix, and the key stays absent; TearDown creates it again.
TEST_F(AutostartWin, ChaveRunAusenteEhRelatadaENaoCriada) {
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, CHAVE_RUN), ERROR_SUCCESS);
    ASSERT_FALSE(chave_run_existe());

    adicionar_inicio_automatico();

    const auto msgs = perfil.mensagens_log();
    ASSERT_EQ(msgs.size(), 1u);
    const std::string prefixo = "Erro início automático: ";
    ASSERT_EQ(msgs[0].compare(0, prefixo.size(), prefixo), 0) << msgs[0];
    EXPECT_GT(msgs[0].size(), prefixo.size()) << "sem o texto do erro";
    EXPECT_FALSE(chave_run_existe());
}

class ArquivosWin : public ::testing::Test {
protected:
    void SetUp() override { perfil.preparar_agente(); }
    PerfilTemporario perfil;
};

// With APPDATA set, the data folder sits under it. After APPDATA is removed it falls back to the
// profile root, and log writes go there.
TEST_F(ArquivosWin, PastaDeDadosSegueAppdataOuOPerfil) {
    EXPECT_EQ(APPDATA_DIR, perfil.appdata() + "\\Halvora Backup Agent");
    EXPECT_EQ(CONFIG_FILE, APPDATA_DIR + "\\config_backup.json");
    EXPECT_EQ(LOG_FILE, APPDATA_DIR + "\\backup_agent.log");
    ASSERT_EQ(PASTAS_PADRAO.size(), 2u);
    EXPECT_EQ(PASTAS_PADRAO[0], perfil.raiz() + "\\Documents");
    EXPECT_EQ(PASTAS_PADRAO[1], perfil.raiz() + "\\Desktop");

    teste::remover_variavel("APPDATA");
    // Paths are derived from the environment only when preparar_agente runs, so it is called again
    // after APPDATA is removed.
    perfil.preparar_agente();
    EXPECT_EQ(APPDATA_DIR, perfil.raiz() + "\\Halvora Backup Agent");
    EXPECT_EQ(LOG_FILE, perfil.raiz() + "\\Halvora Backup Agent\\backup_agent.log");
    log("na pasta do perfil");
    EXPECT_EQ(perfil.mensagens_log(), std::vector<std::string>{"na pasta do perfil"});
}

TEST_F(ArquivosWin, LogEmUtf8ComCrLfEmCaminhoAcentuado) {
    log("primeira");
    log("Configuração de rede: ✔ ação");
    log("duas\nlinhas");
    const std::string arquivo = ler_arquivo(LOG_FILE);
    // "[HH:MM:SS] " before each message; only the platform line end after it.
    const std::string esperado_fim = "] duas\nlinhas\r\n";
    ASSERT_GE(arquivo.size(), esperado_fim.size());
    EXPECT_EQ(arquivo.substr(arquivo.size() - esperado_fim.size()), esperado_fim);
    // The "[" after CR LF shows that the next line starts with its own timestamp, so a message is
    // never split onto a line without one.
    EXPECT_NE(arquivo.find("] primeira\r\n["), std::string::npos);
    EXPECT_NE(arquivo.find("] Configuração de rede: ✔ ação\r\n["), std::string::npos);
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_NE(arquivo.compare(0, 3, "\xEF\xBB\xBF"), 0) << "marca de ordem de bytes no início";
}

TEST_F(ArquivosWin, ConfigComCrLfSemQuebraFinalESemTemporarios) {
    Config cfg = config_padrao();
    cfg["local_pasta"] = "D:\\Cópias\\Área";
    salvar_config(cfg);
    const std::string arquivo = ler_arquivo(CONFIG_FILE);
    ASSERT_FALSE(arquivo.empty());
    size_t crlf = 0;
    // Every LF must come right after a CR; since the file ends at "}" with no line end, the count
    // is one less than the number of lines.
    for (size_t i = 0; i < arquivo.size(); ++i) {
        if (arquivo[i] != '\n') continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(arquivo[i - 1], '\r') << "LF sem CR na posição " << i;
        ++crlf;
    }
    EXPECT_EQ(crlf, 35u);  // 36 lines: the braces and the 34 keys
    EXPECT_EQ(arquivo.back(), '}');
    // JSON doubles each backslash, so D:\Cópias appears as D:\\Cópias, and the entry ends with a
    // comma and CR LF.
    EXPECT_NE(arquivo.find("\"local_pasta\": \"D:\\\\Cópias\\\\Área\",\r\n"), std::string::npos);
    EXPECT_EQ(carregar_config(), cfg);

    // A temporary left by a killed save goes at the next save; none of ours stays behind.
    const std::string orfao = APPDATA_DIR + "\\.config_backup.json.999999.tmp";
    teste::escrever_arquivo(orfao, "meio");
    cfg["hora1"] = "09";
    salvar_config(cfg);
    EXPECT_EQ(carregar_config()["hora1"], "09");
    std::vector<std::string> nomes;
    // After the second save the folder may hold only the log and the config, so the planted
    // temporary must be gone.
    for (const auto& e : std::filesystem::directory_iterator(caminho(APPDATA_DIR))) nomes.push_back(texto(e.path().filename()));
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"backup_agent.log", "config_backup.json"}));
}

// A folder sits at the config's path, so the save cannot replace it. Exactly one error line is
// logged, and the data folder must hold nothing beyond that folder and the log.
TEST_F(ArquivosWin, ConfigQueNaoPodeSubstituirUmaPastaRelataELimpa) {
    std::filesystem::create_directory(caminho(CONFIG_FILE));
    salvar_config(config_padrao());
    const auto msgs = perfil.mensagens_log();
    ASSERT_EQ(msgs.size(), 1u);
    const std::string prefixo = "Erro ao salvar config: ";
    EXPECT_EQ(msgs[0].compare(0, prefixo.size(), prefixo), 0) << msgs[0];
    size_t entradas = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(caminho(APPDATA_DIR))) ++entradas;
    EXPECT_EQ(entradas, 2u) << "temporário deixado para trás";  // the folder and the log
}

TEST_F(ArquivosWin, SenhasProtegidasPorDpapiVoltamIguais) {
    Config cfg = config_padrao();
    const std::string senha_rede = "S3nh@ \"com aspas\" çã\\";
    const std::string senha_zip = "zíper-123";
    cfg["senha_rede"] = senha_rede;
    cfg["compactar_senha"] = senha_zip;
    salvar_config(cfg);

    const std::string arquivo = ler_arquivo(CONFIG_FILE);
    // Neither password, nor the leading fragments of either, may appear anywhere in the saved
    // file.
    for (const std::string& clara : {senha_rede, senha_zip, std::string("S3nh@"), std::string("zíper")})
        EXPECT_EQ(arquivo.find(clara), std::string::npos) << clara;

    // Parsed directly rather than through carregar_config, so the stored form is seen rather than
    // the decrypted one.
    const Config bruto = Config::parse(arquivo);
    const std::string marcador = MARCADOR_SENHA;
    const std::string guardada = bruto["senha_rede"].get<std::string>();
    ASSERT_EQ(guardada.compare(0, marcador.size(), marcador), 0) << guardada;

    // The stored bytes are a DPAPI blob of this user.
    const auto blob = base64_decodificar(guardada.substr(marcador.size()));
    ASSERT_TRUE(blob.has_value());
    // DATA_BLOB takes a non-const pointer, hence the const_cast; the blob is only read here.
    DATA_BLOB in{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob->data()))};
    DATA_BLOB out{};
    // No entropy and no prompt; this decrypts with the current user's credentials, and the system
    // allocates out.pbData, which LocalFree releases below.
    ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.pbData), out.cbData), senha_rede);
    LocalFree(out.pbData);

    const Config lido = carregar_config();
    EXPECT_EQ(lido["senha_rede"], senha_rede);
    EXPECT_EQ(lido["compactar_senha"], senha_zip);
    // Saving must leave the caller's Config holding the clear password.
    EXPECT_EQ(cfg["senha_rede"], senha_rede) << "o registro entregue foi alterado";

    // A damaged blob gives the empty password rather than garbage.
    std::string estragado = *blob;
    // One byte in the middle is flipped with 0x5A, so decrypting the blob fails and
    // desproteger_senha gives the empty string.
    estragado[estragado.size() / 2] ^= 0x5A;
    EXPECT_EQ(desproteger_senha(marcador + base64_codificar(estragado)), "");
}

}  // namespace
}  // namespace halvora
