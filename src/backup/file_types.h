#pragma once
// The file-type catalogue and the extension list of a configuration record.
#include "runtime/config_store.h"

#include <string>
#include <utility>
#include <vector>

namespace halvora {

using Catalogo = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Group key -> extensions (lower case, with the dot), in map order: TODOS, WORD, EXCEL,
// PDF, IMAGEM, BANCO, COMPACTADO. Built once by construir_catalogo() at start-up.
extern Catalogo EXTENSOES_OPCOES;

void construir_catalogo();

// The extensions of one group, or an empty list for an unknown key.
const std::vector<std::string>& extensoes_do_grupo(const std::string& grupo);

// The extensions that a record selects (possibly none).
std::vector<std::string> obter_extensoes(const Config& cfg);

}  // namespace halvora
