#pragma once
// The byte layout of the ZIP records the archive writer emits: an entry's local and central
// headers and the end records, ZIP64 fields included where a value does not fit in 32 bits.
#include <cstdint>
#include <ctime>
#include <string>

namespace halvora {

// What an entry's local and central headers both say.
struct CabecalhoZip {
    std::string nome;  // the stored bytes: code page 437, or UTF-8 when `nome_utf8`
    bool nome_utf8 = false;
    // For a code page 437 name that is not plain ASCII: the UTF-8 name, written in an
    // Info-ZIP Unicode Path field (0x7075) of both headers, which unzip and 7-Zip prefer.
    std::string nome_unicode;
    std::uint16_t hora_dos = 0;
    std::uint16_t data_dos = 0;
    std::uint32_t crc = 0;
    std::uint64_t comprimido = 0;
    std::uint64_t original = 0;
    // Both sizes travel in a ZIP64 extra field, in the local header as in the central one.
    bool zip64 = false;
};

// Highest value a classic 32-bit field holds; it also marks "look in the ZIP64 field".
constexpr std::uint64_t MAXIMO_32 = 0xFFFFFFFF;

// A deflated entry's local header (no data descriptor: the sizes are in it).
std::string registro_local(const CabecalhoZip& c);

// Its central directory record; `atributos` is the external attributes field.
std::string registro_central(const CabecalhoZip& c, std::uint32_t atributos, std::uint64_t deslocamento);

// The end of central directory record, preceded by the ZIP64 end record and its locator
// when the number of entries, the directory's size or its offset needs them.
std::string fim_do_diretorio(std::uint64_t entradas, std::uint64_t tamanho_diretorio, std::uint64_t inicio_diretorio);

// The DOS date and time fields for a local calendar time (two-second resolution). The year
// must lie between 1980 and 2107.
std::uint16_t data_dos(const std::tm& t);
std::uint16_t hora_dos(const std::tm& t);

}  // namespace halvora
