#pragma once
// Documents and Desktop merge into one run folder. A Desktop file takes its relative path;
// a Documents file already copied there is kept beside it as "Nome (Documents).ext", so
// neither is lost from the backup.
#include <filesystem>
#include <string>
#include <unordered_set>

namespace halvora {

// "Relatorio.docx" gives "Relatorio (Documents).docx"; then "Relatorio (Documents 2).docx"
// and so on while the name is taken.
std::filesystem::path nome_ao_lado(const std::filesystem::path& copia);

class CopiasDeDocuments {
public:
    // A Documents file copied to `copia` in this collection.
    void registrar(const std::filesystem::path& copia);

    // Before a Desktop file is copied to `alvo`: moves a Documents copy there to its side
    // name and logs one line. False (logged) when it could not be moved; the Desktop file
    // must then not be copied over it.
    bool abrir_espaco(const std::filesystem::path& alvo);

private:
    std::unordered_set<std::filesystem::path::string_type> copias_;
};

}  // namespace halvora
