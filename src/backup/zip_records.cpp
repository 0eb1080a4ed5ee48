#include "backup/zip_records.h"

#include <zlib.h>

namespace halvora {

namespace {

constexpr std::uint16_t METODO_DEFLATE = 8;
constexpr std::uint16_t FLAG_NOME_UTF8 = 1 << 11;
// "Version needed to extract": 2.0 for deflate, 4.5 once a ZIP64 field is there.
constexpr std::uint16_t VERSAO_DEFLATE = 20;
constexpr std::uint16_t VERSAO_ZIP64 = 45;
// "Version made by": Unix attributes in the high half of the external attributes.
constexpr std::uint16_t FEITO_POR = (3 << 8) | VERSAO_ZIP64;
constexpr std::uint16_t ID_EXTRA_ZIP64 = 0x0001;
constexpr std::uint16_t ID_EXTRA_UNICODE = 0x7075;
constexpr std::uint16_t MAXIMO_16 = 0xFFFF;

void u16(std::string& s, std::uint64_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void u32(std::string& s, std::uint64_t v) {
    u16(s, v & 0xFFFF);
    u16(s, (v >> 16) & 0xFFFF);
}
void u64(std::string& s, std::uint64_t v) {
    u32(s, v & 0xFFFFFFFF);
    u32(s, v >> 32);
}

// The fields both headers share, from "version needed" to the name's length.
void campos_comuns(std::string& s, const CabecalhoZip& c, bool com_zip64) {
    u16(s, com_zip64 ? VERSAO_ZIP64 : VERSAO_DEFLATE);
    // Bits 1-2 clear: deflate's normal level.
    u16(s, c.nome_utf8 ? FLAG_NOME_UTF8 : 0);
    u16(s, METODO_DEFLATE);
    u16(s, c.hora_dos);
    u16(s, c.data_dos);
    u32(s, c.crc);
    u32(s, c.zip64 ? MAXIMO_32 : c.comprimido);
    u32(s, c.zip64 ? MAXIMO_32 : c.original);
    u16(s, c.nome.size());
}

// Version 1, the CRC-32 of the header's name bytes (a reader that finds another name there
// ignores the field), then the UTF-8 name.
std::string campo_unicode(const CabecalhoZip& c) {
    if (c.nome_unicode.empty()) return {};
    std::string s;
    u16(s, ID_EXTRA_UNICODE);
    u16(s, 5 + c.nome_unicode.size());
    s += static_cast<char>(1);
    u32(s, crc32(0L, reinterpret_cast<const Bytef*>(c.nome.data()), static_cast<uInt>(c.nome.size())));
    s += c.nome_unicode;
    return s;
}

}  // namespace

std::string registro_local(const CabecalhoZip& c) {
    std::string s;
    u32(s, 0x04034b50);
    campos_comuns(s, c, c.zip64);
    const std::string unicode = campo_unicode(c);
    // The local ZIP64 field always holds both sizes.
    u16(s, (c.zip64 ? 20 : 0) + unicode.size());
    s += c.nome;
    if (c.zip64) {
        u16(s, ID_EXTRA_ZIP64);
        u16(s, 16);
        u64(s, c.original);
        u64(s, c.comprimido);
    }
    s += unicode;
    return s;
}

std::string registro_central(const CabecalhoZip& c, std::uint32_t atributos, std::uint64_t deslocamento) {
    // The central ZIP64 field holds only the values whose classic field is saturated.
    std::string extra;
    if (c.zip64) {
        u64(extra, c.original);
        u64(extra, c.comprimido);
    }
    const bool deslocamento_longo = deslocamento >= MAXIMO_32;
    if (deslocamento_longo) u64(extra, deslocamento);
    const bool com_zip64 = !extra.empty();
    const std::string unicode = campo_unicode(c);

    std::string s;
    u32(s, 0x02014b50);
    u16(s, FEITO_POR);
    campos_comuns(s, c, com_zip64);
    u16(s, (com_zip64 ? extra.size() + 4 : 0) + unicode.size());
    u16(s, 0);  // comment
    u16(s, 0);  // disk
    u16(s, 0);  // internal attributes
    u32(s, atributos);
    u32(s, deslocamento_longo ? MAXIMO_32 : deslocamento);
    s += c.nome;
    if (com_zip64) {
        u16(s, ID_EXTRA_ZIP64);
        u16(s, extra.size());
        s += extra;
    }
    s += unicode;
    return s;
}

std::string fim_do_diretorio(std::uint64_t entradas, std::uint64_t tamanho_diretorio, std::uint64_t inicio_diretorio) {
    std::string s;
    const bool muitas = entradas >= MAXIMO_16, grande = tamanho_diretorio >= MAXIMO_32,
               longe = inicio_diretorio >= MAXIMO_32;
    if (muitas || grande || longe) {
        const std::uint64_t inicio_zip64 = inicio_diretorio + tamanho_diretorio;
        u32(s, 0x06064b50);
        u64(s, 44);  // the record's size after this field
        u16(s, FEITO_POR);
        u16(s, VERSAO_ZIP64);
        u32(s, 0);  // this disk
        u32(s, 0);  // the directory's disk
        u64(s, entradas);
        u64(s, entradas);
        u64(s, tamanho_diretorio);
        u64(s, inicio_diretorio);
        // Locator
        u32(s, 0x07064b50);
        u32(s, 0);
        u64(s, inicio_zip64);
        u32(s, 1);  // disks in all
    }
    u32(s, 0x06054b50);
    u16(s, 0);
    u16(s, 0);
    u16(s, muitas ? MAXIMO_16 : entradas);
    u16(s, muitas ? MAXIMO_16 : entradas);
    u32(s, grande ? MAXIMO_32 : tamanho_diretorio);
    u32(s, longe ? MAXIMO_32 : inicio_diretorio);
    u16(s, 0);  // comment
    return s;
}

std::uint16_t data_dos(const std::tm& t) {
    return static_cast<std::uint16_t>(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

std::uint16_t hora_dos(const std::tm& t) {
    return static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

}  // namespace halvora
