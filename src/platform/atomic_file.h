#pragma once
#include <string>

namespace halvora::plataforma {

// Replaces the file's whole content so that a reader, or a crash at any moment, sees
// either the old file or the new one: write a temporary beside it, flush it to disk,
// then rename it over the target. The file is readable by its owner only.
// Throws std::runtime_error with the failure's own text.
void gravar_arquivo_atomico(const std::string& caminho, const std::string& conteudo);

}  // namespace halvora::plataforma
