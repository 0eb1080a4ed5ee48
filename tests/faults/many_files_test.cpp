// 100,000 small files in the sources: the run completes, its counts add up, and the archive,
// with more entries than the classic ZIP format can count, is whole.
#include "backup/backup_run.h"
#include "fault_support.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;
using ::testing::Contains;
using ::testing::StartsWith;

// Whole milliseconds elapsed on the steady clock since inicio.
long long ms_desde(Relogio::time_point inicio) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
}

TEST(CemMilArquivos, ExecucaoCompletaContasFechamEArquivoZip64Integro) {
    TempHome home;
    // 1000 folders × 100 files = 100,000 sources.
    constexpr int PASTAS = 1000, POR_PASTA = 100;
    // Three of the ten types (.txt, .tmp, .log) are expected to be ignored. Each folder therefore
    // has 70 selected files, 70,000 in total, with 30,000 ignored.
    const char* const TIPOS[] = {".pdf", ".docx", ".txt", ".xlsx", ".tmp", ".pdf", ".csv", ".docx", ".log", ".doc"};
    long long selecionados = 0;
    auto marca = Relogio::now();
    for (int p = 0; p < PASTAS; ++p) {
        // Odd folders go to Desktop and even ones to Documents, in groups of ten: p = 37 gives
        // Desktop/p3/q37.
        const fs::path pasta = home.caminho(p % 2 ? "Desktop" : "Documents") + "/p" + std::to_string(p / 10) + "/q" +
                               std::to_string(p);
        fs::create_directories(pasta);
        for (int a = 0; a < POR_PASTA; ++a) {
            const std::string tipo = TIPOS[a % 10];
            // Small, distinct content per file: "37/5" for file 5 of folder 37.
            std::ofstream(pasta / ("a" + std::to_string(a) + tipo)) << p << "/" << a;
            selecionados += tipo != ".txt" && tipo != ".tmp" && tipo != ".log";
        }
    }
    const long long criar_ms = ms_desde(marca);
    const std::string destino = home.caminho("destino");
    salvar_config(config_local(destino, true));

    fs::remove(LOG_FILE);
    marca = Relogio::now();
    executar_backup();
    const long long execucao_ms = ms_desde(marca);
    const auto linhas = home.mensagens_log();
    const Contagem c = contagem_local(linhas);
    // Every file is either copied or ignored, and none is an error.
    EXPECT_EQ(c, (Contagem{selecionados, PASTAS * POR_PASTA - selecionados, 0}));
    EXPECT_THAT(linhas, Contains(LINHA_TOTAIS + "Copiados (Total): " + std::to_string(selecionados) +
                                 " | Ignorados (Total): " + std::to_string(PASTAS * POR_PASTA - selecionados) +
                                 " | Erros (Total): 0"));
    EXPECT_THAT(linhas, Contains(StartsWith("Pasta original excluída: ")));
    // With compaction on, the run folder is gone and only its archive is left.
    EXPECT_TRUE(pastas_de_execucao(destino).empty());
    ASSERT_EQ(arquivos_zip(destino).size(), 1u) << ::testing::PrintToString(linhas);
    const std::string zip = arquivos_zip(destino).front().string();

    marca = Relogio::now();
    std::string relatorio;
    EXPECT_TRUE(zip_integro(zip, &relatorio)) << relatorio.substr(0, 2000);
    // -Z1 prints one entry name per line. Counting the non-empty lines must give exactly the
    // number of selected files.
    const Saida lista = rodar("unzip", {"-Z1", zip});
    std::istringstream nomes(lista.texto);
    long long entradas = 0;
    for (std::string nome; std::getline(nomes, nome);) entradas += !nome.empty();
    EXPECT_EQ(entradas, selecionados);
    // More than 65,535 entries: the end records are the ZIP64 ones.
    const std::string arquivo = ler_arquivo(zip);
    // 70,000 entries exceed the classic format's 65,535. So the ZIP64 end record and its locator
    // signatures must appear, and they are looked for only in the last 200 bytes, where the end
    // records sit.
    EXPECT_NE(arquivo.find(std::string("PK\x06\x06", 4), arquivo.size() - 200), std::string::npos);
    EXPECT_NE(arquivo.find(std::string("PK\x06\x07", 4), arquivo.size() - 200), std::string::npos);
    std::cout << "[ faults ] " << PASTAS * POR_PASTA << " arquivos: criados em " << criar_ms << " ms; execução em "
              << execucao_ms << " ms; verificação do ZIP (" << entradas << " entradas) em " << ms_desde(marca)
              << " ms\n";
}

}  // namespace
}  // namespace halvora::teste
