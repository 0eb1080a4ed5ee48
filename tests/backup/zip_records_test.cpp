// ZIP64 fields, checked by real readers on archives put together from the writer's records:
// entries that lie past 4 GiB (a sparse gap in front of them costs no disk), sizes carried in
// ZIP64 fields, and more entries than the classic end record can count.
#include "backup/zip_records.h"
#include "support/temp_home.h"
#include "zip_inspection.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>
#include <string>

namespace halvora {
namespace {

using teste::TempHome;

// An empty file deflated: one final fixed-Huffman block holding only its end code.
const std::string DEFLATE_VAZIO("\x03\x00", 2);

// Writes `quantas` empty deflated entries starting `lacuna` bytes into the file, ZIP64 sizes
// for the entries for which `zip64_em` says so.
template <typename Zip64Em>
void montar(const std::string& caminho, std::uint64_t lacuna, int quantas, Zip64Em zip64_em) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.seekp(static_cast<std::streamoff>(lacuna));
    std::uint64_t posicao = lacuna;
    std::string diretorio;
    for (int i = 0; i < quantas; ++i) {
        CabecalhoZip c;
        c.nome = "pasta/entrada_" + std::to_string(i) + ".txt";
        c.data_dos = (45 << 9) | (3 << 5) | 8;  // 8 March 2025
        c.hora_dos = (14 << 11) | (30 << 5) | 2;
        c.comprimido = DEFLATE_VAZIO.size();
        c.zip64 = zip64_em(i);
        const std::string local = registro_local(c);
        f << local << DEFLATE_VAZIO;
        diretorio += registro_central(c, 0100644u << 16, posicao);
        posicao += local.size() + DEFLATE_VAZIO.size();
    }
    f << diretorio << fim_do_diretorio(static_cast<std::uint64_t>(quantas), diretorio.size(), posicao);
    ASSERT_TRUE(f.good());
}

// 7-Zip takes a long run of bytes before the first entry for a foreign stub and will not open
// such an archive, so the gapped one is read by libzip and Info-ZIP only.
void conferir(const std::string& arquivo, int entradas, bool com_7z) {
    int erro = 0;
    zip_t* za = zip_open(arquivo.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    ASSERT_NE(za, nullptr) << "libzip: " << erro;
    EXPECT_EQ(zip_get_num_entries(za, 0), entradas);
    zip_discard(za);
    const auto [status_unzip, saida_unzip] = teste::executar("unzip -tq '" + arquivo + "'");
    EXPECT_EQ(status_unzip, 0) << saida_unzip;
    if (!com_7z) return;
    const auto [status_7z, saida_7z] = teste::executar("7z t '" + arquivo + "'");
    EXPECT_EQ(status_7z, 0) << saida_7z;
    EXPECT_NE(saida_7z.find("Files: " + std::to_string(entradas)), std::string::npos) << saida_7z;
}

TEST(RegistrosZip64, EntradasAlemDe4GiBETamanhosEmCampoZip64) {
    TempHome home;
    const std::string arquivo = home.caminho("longe.zip");
    montar(arquivo, std::uint64_t{5} << 30, 3, [](int i) { return i == 1; });
    conferir(arquivo, 3, false);
}

TEST(RegistrosZip64, MaisEntradasQueORegistroFinalClassicoConta) {
    TempHome home;
    for (const int quantas : {0xFFFF, 0xFFFF + 2}) {
        const std::string arquivo = home.caminho("muitas_" + std::to_string(quantas) + ".zip");
        montar(arquivo, 0, quantas, [](int) { return false; });
        conferir(arquivo, quantas, true);
    }
}

}  // namespace
}  // namespace halvora
