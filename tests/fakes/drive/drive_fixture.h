#pragma once
// A temporary home holding a key file signed by a fresh key, a fake Drive that trusts that
// key, and a settings record pointing at both with uploading on.
#include "fake_drive.h"
#include "runtime/config_store.h"
#include "support/temp_home.h"
#include "test_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvora::teste {

inline const std::string EMAIL_CONTA = "agente@halvora-teste.iam.gserviceaccount.com";
inline const std::string ID_CHAVE = "4f0c2d9e8b7a6f5e4d3c2b1a0f9e8d7c6b5a4f3e";
inline const std::string PASTA_RAIZ = "pasta-raiz-compartilhada";

class DriveTest : public ::testing::Test {
protected:
    DriveTest();
    // Every test: the server saw nothing it had to refuse, and no secret reached the log.
    void TearDown() override;

    // Writes a file under the home folder and returns its full path.
    std::string arquivo(const std::string& relativo, const std::string& conteudo) const;
    // Starts the next case of a table with an empty log.
    void limpar_log() const;
    std::vector<std::string> log() const { return home.mensagens_log(); }
    std::vector<ItemDrive> pastas_criadas() const;
    std::vector<ItemDrive> arquivos_enviados() const;

    TempHome home;
    ChaveTeste chave;
    FakeDrive servidor;
    std::string caminho_chave;
    Config cfg;
};

}  // namespace halvora::teste
