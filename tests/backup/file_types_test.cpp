/*
 * Tests how obter_extensoes turns a Config's selecao_* flags into a list of extensions, and what
 * extensoes_do_grupo holds. Each test starts from the catalogue that construir_catalogo builds.
 * The config has every selection flag at zero, so only the flags a case sets can add extensions.
 */
#include "backup/file_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace halvora {
namespace {

// Drops order and duplicates so that results can be compared as sets.
std::set<std::string> conjunto(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class ObterExtensoes : public ::testing::Test {
protected:
    void SetUp() override { construir_catalogo(); }

    // Every flag clear, then the given ones changed.
    static Config registro(std::initializer_list<std::pair<const char*, Config>> valores) {
        // Starts from the defaults so that any other keys keep their usual values, and only the
        // seven selection flags are cleared.
        Config cfg = config_padrao();
        for (const char* chave : {"selecao_todos", "selecao_word", "selecao_excel", "selecao_pdf", "selecao_imagem",
                                  "selecao_banco", "selecao_zip"})
            cfg[chave] = 0;
        for (const auto& [chave, valor] : valores) cfg[chave] = valor;
        return cfg;
    }
};

TEST_F(ObterExtensoes, TodosEhAUniaoDosSeisGruposSemRepeticao) {
    const auto& todos = extensoes_do_grupo("TODOS");
    EXPECT_EQ(todos.size(), 24u);
    EXPECT_EQ(conjunto(todos).size(), 24u);
    std::set<std::string> uniao;
    for (const char* g : {"WORD", "EXCEL", "PDF", "IMAGEM", "BANCO", "COMPACTADO"}) {
        for (const auto& e : extensoes_do_grupo(g)) uniao.insert(e);
    }
    EXPECT_EQ(conjunto(todos), uniao);
    EXPECT_TRUE(uniao.count(".tiff"));
    EXPECT_FALSE(uniao.count(".tif"));
}

TEST_F(ObterExtensoes, PadraoDaNoveExtensoesENadaLigadoDaListaVazia) {
    EXPECT_EQ(conjunto(obter_extensoes(config_padrao())),
              (std::set<std::string>{".doc", ".docx", ".docm", ".dotx", ".xls", ".xlsx", ".xlsm", ".csv", ".pdf"}));
    EXPECT_EQ(obter_extensoes(config_padrao()).size(), 9u);
    EXPECT_TRUE(obter_extensoes(registro({})).empty());
}

TEST_F(ObterExtensoes, SelecaoTodosSoContaQuandoIgualAUm) {
    const std::set<std::string> pdf{".pdf"};
    // Only 1 and true select everything. The values 2, the text "1" and -1 fall through to the
    // group flags, which leaves only selecao_pdf's extension.
    const std::vector<std::pair<Config, std::set<std::string>>> casos = {
        {1, conjunto(extensoes_do_grupo("TODOS"))},
        {true, conjunto(extensoes_do_grupo("TODOS"))},
        {2, pdf},
        {"1", pdf},
        {-1, pdf},
    };
    for (const auto& [todos, esperado] : casos) {
        EXPECT_EQ(conjunto(obter_extensoes(registro({{"selecao_todos", todos}, {"selecao_pdf", 1}}))), esperado)
            << todos.dump();
    }
    // With selecao_todos at 1 no other flag is looked at.
    EXPECT_EQ(obter_extensoes(registro({{"selecao_todos", 1}})).size(), 24u);
}

TEST_F(ObterExtensoes, FlagDeGrupoLigadaPorQualquerValorMenosZeroFalsoOuTextoVazio) {
    // A group flag, unlike selecao_todos, is on for any value but 0, false and the empty text, so
    // even the text "0" turns it on.
    const std::vector<std::pair<Config, bool>> casos = {
        {1, true}, {2, true}, {-1, true}, {true, true}, {"sim", true}, {"0", true},
        {0, false}, {false, false}, {"", false},
    };
    for (const auto& [valor, ligada] : casos) {
        EXPECT_EQ(conjunto(obter_extensoes(registro({{"selecao_imagem", valor}}))),
                  ligada ? conjunto(extensoes_do_grupo("IMAGEM")) : std::set<std::string>{})
            << valor.dump();
    }
}

TEST_F(ObterExtensoes, SelecaoZipAusenteContaComoDesligada) {
    Config cfg = registro({{"selecao_pdf", 1}});
    cfg.erase("selecao_zip");
    // Compared as a vector, so the single .pdf must be the whole list.
    EXPECT_EQ(obter_extensoes(cfg), std::vector<std::string>{".pdf"});
    cfg["selecao_zip"] = 1;
    EXPECT_EQ(conjunto(obter_extensoes(cfg)), (std::set<std::string>{".pdf", ".zip", ".rar", ".7z"}));
}

}  // namespace
}  // namespace halvora
