// Secrets and the ways out of the agent: no password, key or token in the log, on the
// agent's streams or in the settings file; owner-only secret files; no command interpreter;
// TLS peers verified.
#include "destinations/gdrive.h"
#include "destinations/network_share.h"
#include "drive_fixture.h"
#include "fault_support.h"
#include "platform/environment.h"
#include "runtime/app_state.h"
#include "runtime/protected_password.h"
#include "support/agent_process.h"
#include "support/fake_net_control.h"

#include <gmock/gmock.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const std::string SENHA_REDE = "R3de!Senha-7781";
const std::string SENHA_ZIP = "Z1p#Senha-5523";

unsigned modo(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string arquivo_chave_senhas(const TempHome& home) {
    return home.caminho(".local/share/halvora-backup-agent/senhas.key");
}

// The whole agent, started silently with a backup due now: the share (the fake net) with a
// password, the local folder with a ZIP password, compaction, and Drive with the key file.
class SegredosNaExecucao : public DriveTest {
protected:
    NetFalso net{home};
};

TEST_F(SegredosNaExecucao, NenhumSegredoNoLogNaSaidaNemNasConfiguracoes) {
    arquivo("Documents/contrato.pdf", "contrato");
    std::tm agora = plataforma::hora_local(std::time(nullptr));
    if (agora.tm_sec > 45) {
        std::this_thread::sleep_for(std::chrono::seconds(61 - agora.tm_sec));
        agora = plataforma::hora_local(std::time(nullptr));
    }
    cfg["hora1"] = std::to_string(agora.tm_hour);
    cfg["minuto1"] = std::to_string(agora.tm_min);
    cfg["pasta_rede"] = home.caminho("Compartilhamento");
    cfg["usuario_rede"] = "ana";
    cfg["senha_rede"] = SENHA_REDE;
    cfg["local_ativo"] = 1;
    cfg["local_pasta"] = home.caminho("Destino Local");
    cfg["compactar_ativo"] = 1;
    cfg["compactar_senha"] = SENHA_ZIP;
    salvar_config(cfg);
    limpar_log();

    ProcessoAgente agente({"--silent"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_TRUE(aguardar([&] { return ler_arquivo(LOG_FILE).find("] Rede desconectada.") != std::string::npos; }, 30s))
        << ler_arquivo(LOG_FILE) << agente.erros();
    agente.sinalizar(SIGTERM);
    agente.esperar(5s);

    // Every secret was really used: the password reached `net`, the token reached Drive.
    const auto chamadas = net.argumentos();
    ASSERT_GE(chamadas.size(), 2u);
    EXPECT_THAT(chamadas[1], Contains(SENHA_REDE));
    ASSERT_EQ(arquivos_enviados().size(), 1u) << ler_arquivo(LOG_FILE);
    ASSERT_FALSE(servidor.tokens_emitidos().empty());

    const std::string configuracoes = ler_arquivo(CONFIG_FILE);
    const std::vector<std::pair<std::string, std::string>> textos = {
        {"log", ler_arquivo(LOG_FILE)}, {"saída padrão", agente.saida()}, {"saída de erros", agente.erros()},
        {"configurações", configuracoes}};
    std::vector<std::string> segredos = {SENHA_REDE, SENHA_ZIP, "PRIVATE KEY", "eyJ"};
    // Every line of the key's body is key material.
    std::istringstream pem(chave.privada_pem);
    for (std::string linha; std::getline(pem, linha);) {
        if (!linha.starts_with("-----")) segredos.push_back(linha);
    }
    for (const std::string& t : servidor.tokens_emitidos()) segredos.push_back(t);
    for (const auto& [nome, texto] : textos) {
        for (const std::string& s : segredos) EXPECT_EQ(texto.find(s), std::string::npos) << s << " em " << nome;
    }
    EXPECT_NE(agente.saida().find("] Iniciando backup..."), std::string::npos) << "a saída não foi capturada";

    // Both passwords stand protected in the file, and the agent can still read them back.
    const Config gravado = Config::parse(configuracoes);
    for (const char* chave_senha : {"senha_rede", "compactar_senha"}) {
        EXPECT_THAT(gravado[chave_senha].get<std::string>(), StartsWith(MARCADOR_SENHA)) << chave_senha;
    }
    EXPECT_EQ(carregar_config()["senha_rede"], SENHA_REDE);
    EXPECT_EQ(modo(CONFIG_FILE), 0600u);
    EXPECT_EQ(modo(arquivo_chave_senhas(home)), 0600u);
}

TEST(ArquivosDeSegredo, SoODonoLeEGrava) {
    TempHome home;
    // A settings file left readable by everyone, by an older copy or by hand.
    escrever_arquivo(CONFIG_FILE, "{}");
    ::chmod(CONFIG_FILE.c_str(), 0644);
    ::umask(0);
    Config cfg = config_padrao();
    cfg["senha_rede"] = SENHA_REDE;
    salvar_config(cfg);
    ::umask(022);
    EXPECT_EQ(modo(CONFIG_FILE), 0600u);
    EXPECT_EQ(modo(arquivo_chave_senhas(home)), 0600u);
    EXPECT_EQ(modo(fs::path(arquivo_chave_senhas(home)).parent_path().string()), 0700u);
}

// The dynamic symbols a binary takes from outside, without their version.
std::set<std::string> simbolos(const std::vector<std::string>& argumentos) {
    const Saida s = rodar(HALVORA_NM, argumentos);
    EXPECT_EQ(s.status, 0) << s.texto;
    std::set<std::string> out;
    std::istringstream linhas(s.texto);
    for (std::string linha; std::getline(linhas, linha);) {
        std::istringstream campos(linha);
        std::string tipo, nome;
        campos >> tipo >> nome;
        out.insert(nome.substr(0, nome.find('@')));
    }
    return out;
}

const std::set<std::string> INICIAM_PROGRAMAS = {
    "system", "popen",   "execl",       "execle", "execlp", "execv",  "execve", "execvp",   "execvpe",
    "fexecve", "execveat", "posix_spawn", "posix_spawnp", "fork", "vfork", "_Fork", "clone", "clone3", "wordexp"};

TEST(SemInterpretador, SoOExecutorDeProcessosIniciaProgramas) {
    // The agent as linked: its only way to start a program is posix_spawnp, which runs the
    // program itself with an argument vector.
    std::set<std::string> importados;
    for (const std::string& s : simbolos({"-D", "--undefined-only", HALVORA_EXE})) {
        if (INICIAM_PROGRAMAS.count(s) || s.find("QProcess") != std::string::npos) importados.insert(s);
    }
    EXPECT_EQ(importados, std::set<std::string>{"posix_spawnp"});

    // And within the core, only the process runner calls it.
    const Saida s = rodar(HALVORA_NM, {"-A", "--undefined-only", HALVORA_CORE_LIB});
    ASSERT_EQ(s.status, 0) << s.texto;
    std::set<std::string> quem;
    std::istringstream linhas(s.texto);
    for (std::string linha; std::getline(linhas, linha);) {
        std::istringstream campos(linha);
        std::string onde, tipo, nome;
        campos >> onde >> tipo >> nome;
        // "<archive>:<object>:"
        onde.pop_back();
        if (INICIAM_PROGRAMAS.count(nome)) quem.insert(onde.substr(onde.rfind(':') + 1) + " " + nome);
    }
    EXPECT_EQ(quem, std::set<std::string>{"process_runner_posix.cpp.o posix_spawnp"});
}

TEST(SemInterpretador, MetacaracteresChegamAoNetComoTextoSo) {
    TempHome home;
    NetFalso net{home};
    const std::string marca = home.caminho("executado");
    const std::string pasta = "\\\\srv\\x; touch " + marca + " & echo $(touch " + marca + ") `touch " + marca + "`";
    const std::string usuario = "ana | touch " + marca, senha = "'; touch " + marca + "; echo '";
    Config cfg = config_padrao();
    cfg["pasta_rede"] = pasta;
    cfg["usuario_rede"] = usuario;
    cfg["senha_rede"] = senha;
    salvar_config(cfg);
    net.responder({"0", "0", "0"});
    EXPECT_TRUE(conectar_rede());
    desconectar_rede();
    EXPECT_EQ(net.argumentos(), (std::vector<std::vector<std::string>>{
                                    {"use", pasta, "/delete", "/y"},
                                    {"use", pasta, "/user:" + usuario, senha, "/persistent:no"},
                                    {"use", pasta, "/delete", "/y"}}));
    EXPECT_FALSE(fs::exists(marca));
}

// A key pair and a self-signed certificate for 127.0.0.1, trusted by nobody.
struct CertificadoProprio {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave{EVP_RSA_gen(2048), &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), &X509_free};

    CertificadoProprio() {
        X509* c = cert.get();
        ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
        X509_gmtime_adj(X509_getm_notBefore(c), -3600);
        X509_gmtime_adj(X509_getm_notAfter(c), 3600);
        X509_set_pubkey(c, chave.get());
        X509_NAME* nome = X509_get_subject_name(c);
        X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(c, nome);
        // The name matches, so the only thing wrong is that no one vouches for it.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(c, san, -1);
        X509_EXTENSION_free(san);
        if (X509_sign(c, chave.get(), EVP_sha256()) == 0) throw std::runtime_error("X509_sign");
    }
};

// A TLS endpoint on 127.0.0.1 that counts the handshakes that complete; a client that
// verifies its peer never completes one with an untrusted certificate.
class ServidorTls {
public:
    ServidorTls(X509* cert, EVP_PKEY* chave) : ctx_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
        if (!ctx_ || SSL_CTX_use_certificate(ctx_.get(), cert) != 1 || SSL_CTX_use_PrivateKey(ctx_.get(), chave) != 1)
            throw std::runtime_error("SSL_CTX");
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0)
            throw std::runtime_error("socket");
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { servir(); });
    }
    ~ServidorTls() {
        parar_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string raiz() const { return "https://127.0.0.1:" + std::to_string(porta_); }
    int apertos() const { return apertos_; }

private:
    void servir() {
        while (!parar_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            const timeval limite{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
            SSL* ssl = SSL_new(ctx_.get());
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) ++apertos_;
            SSL_free(ssl);
            ::close(c);
        }
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
    int fd_ = -1, porta_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<int> apertos_{0};
    std::thread thread_;
};

class TlsDoDrive : public DriveTest {
protected:
    CertificadoProprio certificado;
    ServidorTls tls{certificado.cert.get(), certificado.chave.get()};
};

TEST_F(TlsDoDrive, CertificadoSemConfiancaERecusadoNoTokenENoEnvio) {
    const std::string chave_boa = ler_arquivo(caminho_chave);
    escrever_arquivo(caminho_chave, arquivo_chave_google(chave, EMAIL_CONTA, ID_CHAVE, tls.raiz() + "/token"));
    EXPECT_FALSE(obter_servico_gdrive(cfg));
    EXPECT_THAT(log(), ElementsAre(StartsWith("Erro ao criar serviço Google Drive: falha ao obter o token de "
                                              "acesso: SSL certificate problem")));

    limpar_log();
    escrever_arquivo(caminho_chave, chave_boa);
    setenv("HALVORA_GDRIVE_API_ROOT", tls.raiz().c_str(), 1);
    const std::string zip = arquivo("BACKUP_ESTACAO01/20250308_143005.zip", "PK");
    enviar_pasta_para_gdrive(zip, cfg);
    EXPECT_THAT(log(), ElementsAre("Enviando arquivo ZIP para o Google Drive: 20250308_143005.zip",
                                   StartsWith("Erro ao enviar arquivo '" + zip +
                                              "' para o Drive: SSL certificate problem")));
    EXPECT_EQ(tls.apertos(), 0) << "o cliente aceitou um certificado sem confiança";
}

}  // namespace
}  // namespace halvora::teste
