#pragma once
// Reading an archive back for checks, independently of the library that wrote it.
#include <cstdint>
#include <string>
#include <vector>

namespace halvora::teste {

struct EntradaCentral {
    std::string nome;  // the stored bytes, not decoded
    std::uint16_t flags = 0;
    std::uint16_t metodo = 0;
    std::uint16_t hora_dos = 0;
    std::uint16_t data_dos = 0;
    std::uint64_t tamanho = 0;
};

// The central directory's entries, in archive order (classic format only).
std::vector<EntradaCentral> ler_diretorio_central(const std::string& arquivo);

// The DOS date and time fields for a moment, in local time.
std::pair<std::uint16_t, std::uint16_t> data_hora_dos(std::int64_t segundos);

// One entry's content, read with libzip.
std::string conteudo_da_entrada(const std::string& arquivo, const std::string& nome_utf8);

// Exit status and combined output of a shell command line.
std::pair<int, std::string> executar(const std::string& comando);

}  // namespace halvora::teste
