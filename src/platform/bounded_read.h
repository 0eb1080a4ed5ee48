#pragma once
// Reads a small file that someone else may have replaced by something hostile: a FIFO
// (whose open would block for good), a folder, a device, or a file far larger than any
// real one. Only a regular file of at most `limite` bytes is read.
#include <cstddef>
#include <string>
#include <utility>

namespace halvora::plataforma {

struct LeituraLimitada {
    enum class Estado { lido, ausente, falhou };
    Estado estado = Estado::ausente;
    std::string conteudo;  // the bytes, when lido
    std::string erro;      // why it failed, in Portuguese, when falhou
};

LeituraLimitada ler_arquivo_limitado(const std::string& caminho, std::size_t limite);

// The failures both implementations report.
inline LeituraLimitada leitura_falhou(std::string erro) {
    LeituraLimitada r;
    r.estado = LeituraLimitada::Estado::falhou;
    r.erro = std::move(erro);
    return r;
}
inline LeituraLimitada leitura_grande_demais(std::size_t limite) {
    return leitura_falhou("arquivo maior que " + std::to_string(limite) + " bytes");
}

}  // namespace halvora::plataforma
