/*
 * Builds the extension catalogue and turns a configuration record into an extension list.
 * construir_catalogo must run first, since the other functions only read EXTENSOES_OPCOES.
 */
#include "backup/file_types.h"

#include <algorithm>

namespace halvora {

Catalogo EXTENSOES_OPCOES;

namespace {

void acrescentar_sem_repetir(std::vector<std::string>& lista, const std::vector<std::string>& novas) {
    for (const auto& e : novas) {
        if (std::find(lista.begin(), lista.end(), e) == lista.end()) lista.push_back(e);
    }
}

// Group flags in the order their extensions are appended.
constexpr std::pair<const char*, const char*> GRUPOS[] = {
    {"WORD", "selecao_word"},   {"EXCEL", "selecao_excel"}, {"PDF", "selecao_pdf"},
    {"IMAGEM", "selecao_imagem"}, {"BANCO", "selecao_banco"}, {"COMPACTADO", "selecao_zip"},
};

}  // namespace

void construir_catalogo() {
    Catalogo c = {
        {"TODOS", {}},
        {"WORD", {".doc", ".docx", ".docm", ".dotx"}},
        {"EXCEL", {".xls", ".xlsx", ".xlsm", ".csv"}},
        {"PDF", {".pdf"}},
        {"IMAGEM", {".jpg", ".jpeg", ".png", ".gif", ".tiff"}},
        {"BANCO", {".bak", ".sql", ".db", ".sqlite", ".mdb", ".accdb", ".dat"}},
        {"COMPACTADO", {".zip", ".rar", ".7z"}},
    };
    for (size_t i = 1; i < c.size(); ++i) acrescentar_sem_repetir(c[0].second, c[i].second);
    EXTENSOES_OPCOES = std::move(c);
}

const std::vector<std::string>& extensoes_do_grupo(const std::string& grupo) {
    // A static empty list, so that an unknown key can still be returned by reference.
    static const std::vector<std::string> vazio;
    for (const auto& [chave, lista] : EXTENSOES_OPCOES) {
        if (chave == grupo) return lista;
    }
    return vazio;
}

std::vector<std::string> obter_extensoes(const Config& cfg) {
    const auto todos = cfg.find("selecao_todos");
    if (todos != cfg.end() && igual_a_um(*todos)) return extensoes_do_grupo("TODOS");

    std::vector<std::string> lista;
    // Groups are appended in GRUPOS order, and an extension already present is not added again.
    for (const auto& [grupo, chave] : GRUPOS) {
        const auto it = cfg.find(chave);
        if (it != cfg.end() && flag_ligada(*it)) acrescentar_sem_repetir(lista, extensoes_do_grupo(grupo));
    }
    return lista;
}

}  // namespace halvora
