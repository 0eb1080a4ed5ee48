// The destination fills up in the middle of a collection and of a compaction: a small tmpfs
// in a mount namespace of this test process alone.
#include "backup/backup_run.h"
#include "fault_support.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <iostream>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sizes in bytes. The fixture's tmpfs is 1 MIB (1024 KiB), for example, and the sources are
// counted in KIB.
constexpr std::uint64_t KIB = 1024, MIB = 1024 * KIB;

// Builds the totals line the log must hold from the counts of the local line: {5, 1, 3} gives
// LINHA_TOTAIS + "Copiados (Total): 5 | Ignorados (Total): 1 | Erros (Total): 3".
std::string totais(const Contagem& c) {
    return LINHA_TOTAIS + "Copiados (Total): " + std::to_string(c.copiados) +
           " | Ignorados (Total): " + std::to_string(c.ignorados) + " | Erros (Total): " + std::to_string(c.erros);
}

// Members are built in declaration order: home first, then destino from it, then the 1 MiB tmpfs
// mounted on destino.
class DestinoCheio : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the mount the destination would be an ordinary folder that never fills, so the
        // test is skipped instead of passing vacuously.
        if (!tmpfs.montado())
            GTEST_SKIP() << "SEM TESTE DE DESTINO CHEIO: esta máquina não deixa montar um tmpfs privado ("
                         << tmpfs.motivo() << ")";
    }

    // Random content, which deflate cannot shrink, in Documents/Projetos.
    Impressao fontes(int arquivos, std::uint64_t tamanho) {
        // Seeded by the file count, so the same call always writes the same bytes. Random bytes
        // stay about their full size when deflated, which the space arithmetic of both tests
        // relies on.
        std::mt19937_64 gerador(arquivos);
        for (int i = 0; i < arquivos; ++i)
            escrever_arquivo(home.caminho("Documents/Projetos/p" + std::to_string(i) + ".pdf"),
                             bytes_aleatorios(tamanho, gerador));
        // This file sits outside Projetos and is the single file the first test expects counted as
        // ignored.
        escrever_arquivo(home.caminho("Documents/notas.txt"), "fora da seleção");
        // Keys are relative to Documents ("Projetos/p0.pdf"), the same form copias_inteiras reads
        // from a run folder.
        return impressao_da_arvore(home.caminho("Documents"));
    }

    // One run, with the log of that run alone; its closing status text must be `status_final`.
    std::vector<std::string> executar(const std::string& status_final) {
        // Removing the log first leaves only this run's lines for mensagens_log.
        fs::remove(LOG_FILE);
        // Created before the run, so the last recorded text is the run's closing status.
        StatusPostados status;
        executar_backup();
        EXPECT_EQ(status.textos().back(), status_final);
        EXPECT_TRUE(guarda_livre());
        return home.mensagens_log();
    }

    // Every file of the run folder is whole: the same bytes as its source.
    void copias_inteiras(const fs::path& pasta_execucao, const Impressao& fontes) {
        // Files missing from the run folder are allowed, since a failed copy may leave nothing. A
        // file that does exist must match its source byte for byte.
        for (const auto& [relativo, resumo] : impressao_da_arvore(pasta_execucao)) {
            if (resumo == "pasta") continue;
            const auto fonte = fontes.find(relativo);
            // A fatal assertion here returns from this helper only, so the calling test goes on.
            ASSERT_NE(fonte, fontes.end()) << relativo;
            EXPECT_EQ(resumo, fonte->second) << relativo << " ficou truncado";
        }
    }

    TempHome home;
    const std::string destino = home.caminho("destino");
    TmpfsPrivado tmpfs{destino, MIB};
};

TEST_F(DestinoCheio, ColetaContaOsErrosEAProximaExecucaoCopiaTudo) {
    // 8 × 200 KiB = 1600 KiB against the 1024 KiB tmpfs, so not every copy fits.
    const Impressao origem = fontes(8, 200 * KIB);
    salvar_config(config_local(destino, false));

    const auto linhas = executar(STATUS_COM_ERROS);
    const Contagem c = contagem_local(linhas);
    // Every selected file ends as either copied or an error; none is dropped silently.
    EXPECT_EQ(c.copiados + c.erros, 8);
    EXPECT_GE(c.erros, 1) << "o destino não encheu";
    EXPECT_GE(c.copiados, 1);
    EXPECT_EQ(c.ignorados, 1);
    EXPECT_THAT(linhas, Contains(totais(c)));
    ASSERT_EQ(pastas_de_execucao(destino).size(), 1u);
    copias_inteiras(pastas_de_execucao(destino).back(), origem);

    // The user frees space: the next run copies everything.
    tmpfs.ampliar(16 * MIB);
    const auto seguintes = executar(STATUS_OCIOSO);
    const Contagem d = contagem_local(seguintes);
    // All 8 are copied again, not only the ones that failed before.
    EXPECT_EQ(d.copiados, 8);
    EXPECT_EQ(d.erros, 0);
    EXPECT_THAT(seguintes, Contains(totais(d)));
    // back() is the newest run folder, the one this second run wrote.
    copias_inteiras(pastas_de_execucao(destino).back(), origem);
    std::cout << "[ faults ] destino cheio na coleta: " << c.copiados << " copiados, " << c.erros
              << " erros; depois de liberar espaço: " << d.copiados << " copiados\n";
}

TEST_F(DestinoCheio, CompactacaoFalhaComSuaLinhaEDeixaAPastaIntacta) {
    // The copies fit; the archive beside them does not.
    tmpfs.ampliar(1600 * KIB);
    const Impressao origem = fontes(4, 256 * KIB);
    salvar_config(config_local(destino, true));

    const auto linhas = executar(STATUS_COM_ERROS);
    const Contagem c = contagem_local(linhas);
    // The copies themselves succeed; only the compaction fails, and that is what gives the run its
    // error status.
    EXPECT_EQ(c.copiados, 4);
    EXPECT_EQ(c.erros, 0);
    ASSERT_EQ(pastas_de_execucao(destino).size(), 1u);
    const fs::path pasta = pastas_de_execucao(destino).front();
    const std::vector<std::string> esperadas = {"Iniciando compactação de: " + pasta.string(),
                                                "ERRO durante a compactação: ", totais(c)};
    const auto inicio = std::find(linhas.begin(), linhas.end(), esperadas[0]);
    ASSERT_NE(inicio, linhas.end());
    // The start line and the two lines after it must exist before they are indexed.
    ASSERT_GE(linhas.end() - inicio, 3) << ::testing::PrintToString(linhas);
    EXPECT_THAT(inicio[1], AllOf(StartsWith(esperadas[1]), HasSubstr("No space left on device")));
    EXPECT_EQ(inicio[2], esperadas[2]);
    // A failed compaction must not remove or change the run folder.
    EXPECT_EQ(impressao_da_arvore(pasta / "Projetos"), impressao_da_arvore(home.caminho("Documents/Projetos")))
        << "a pasta da execução mudou";
    // No archive may be left under its final name after a failed write.
    EXPECT_TRUE(arquivos_zip(destino).empty()) << "arquivo incompleto com o nome final";
    EXPECT_TRUE(sobras(destino).empty()) << ::testing::PrintToString(sobras(destino));

    tmpfs.ampliar(16 * MIB);
    const auto seguintes = executar(STATUS_OCIOSO);
    ASSERT_EQ(arquivos_zip(destino).size(), 1u) << ::testing::PrintToString(seguintes);
    const std::string zip = arquivos_zip(destino).front().string();
    // "1.00 MB" is the four 256 KiB sources of one run folder.
    EXPECT_THAT(seguintes, Contains(StartsWith("Compactação concluída: " + zip + " | Tamanho Original: 1.00 MB")));
    std::string relatorio;
    EXPECT_TRUE(zip_integro(zip, &relatorio)) << relatorio;
    const std::string extraido = home.caminho("extraido");
    extrair_zip(zip, extraido);
    // Inside the archive, the files sit under a folder named after the archive's stem.
    const fs::path pasta_extraida = fs::path(extraido) / arquivos_zip(destino).front().stem() / "Projetos";
    EXPECT_EQ(impressao_da_arvore(pasta_extraida), impressao_da_arvore(home.caminho("Documents/Projetos")));
    std::cout << "[ faults ] destino cheio na compactação: " << inicio[1] << "\n";
}

}  // namespace
}  // namespace halvora::teste
