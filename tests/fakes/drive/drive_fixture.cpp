/*
 * Builds a fresh Drive test world for each test: a new key pair, a fake server that trusts its
 * public half, a key file on disk that names that server's token endpoint, and a config that
 * switches uploading on. TearDown then checks that the server refused nothing, and that the log
 * holds no key material, no JWT and no token the server issued.
 */
#include "drive_fixture.h"

#include "runtime/app_state.h"

#include <cstdlib>
#include <filesystem>

namespace halvora::teste {

// Members initialise in their declared order (home, chave, servidor, caminho_chave, cfg), so the
// key exists before the server is given its public half, and the home exists before the key path
// is built.
DriveTest::DriveTest()
    : chave(gerar_chave_teste()), servidor(chave.publica_pem, EMAIL_CONTA, ID_CHAVE),
      caminho_chave(home.caminho("chaves/service_account.json")), cfg(config_padrao()) {
    GDRIVE_DISPONIVEL = true;
    // The overwrite flag of 1 replaces any value a previous test set, so each test targets its own
    // server's port.
    setenv("HALVORA_GDRIVE_API_ROOT", servidor.raiz().c_str(), 1);
    // The key file names the fake's token_uri, which is also the audience the fake demands in the
    // JWT claims.
    escrever_arquivo(caminho_chave, arquivo_chave_google(chave, EMAIL_CONTA, ID_CHAVE, servidor.token_uri()));
    servidor.criar_pasta(PASTA_RAIZ, "Backups da equipe");
    cfg["gdrive_ativo"] = 1;
    cfg["gdrive_folder_id"] = PASTA_RAIZ;
    cfg["gdrive_credentials"] = caminho_chave;
}

void DriveTest::TearDown() {
    EXPECT_EQ(servidor.violacoes(), std::vector<std::string>{});
    const std::string texto = ler_arquivo(LOG_FILE);
    // The PEM's second line is pure key material.
    const std::string linha_da_chave = chave.privada_pem.substr(chave.privada_pem.find('\n') + 1, 64);
    EXPECT_EQ(texto.find(linha_da_chave), std::string::npos);
    EXPECT_EQ(texto.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(texto.find("eyJ"), std::string::npos) << "a JWT reached the log";
    for (const std::string& token : servidor.tokens_emitidos()) EXPECT_EQ(texto.find(token), std::string::npos);
}

std::string DriveTest::arquivo(const std::string& relativo, const std::string& conteudo) const {
    const std::string p = home.caminho(relativo);
    escrever_arquivo(p, conteudo);
    return p;
}

void DriveTest::limpar_log() const { std::filesystem::remove(LOG_FILE); }

std::vector<ItemDrive> DriveTest::pastas_criadas() const {
    std::vector<ItemDrive> out;
    for (const ItemDrive& i : servidor.itens())
        if (i.pasta) out.push_back(i);
    return out;
}

std::vector<ItemDrive> DriveTest::arquivos_enviados() const {
    std::vector<ItemDrive> out;
    for (const ItemDrive& i : servidor.itens())
        if (!i.pasta) out.push_back(i);
    return out;
}

}  // namespace halvora::teste
