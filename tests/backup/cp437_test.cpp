/*
 * Tests para_cp437, which turns UTF-8 text into code page 437 bytes or gives no value. It also
 * checks that names written by EscritorZip reach the central directory as those single bytes. For
 * the upper half of the table, the expected characters come from libzip's own reading of each
 * byte.
 */
#include "backup/cp437.h"
#include "backup/zip_writer.h"
#include "support/temp_home.h"
#include "zip_inspection.h"

#include <gtest/gtest.h>

#include <zip.h>

namespace halvora {
namespace {

// Each accented letter shrinks to one byte. ASCII text, even with a control byte in it, and the
// empty string come back unchanged.
TEST(ParaCp437, LetrasPortuguesasEAsciiSemMudanca) {
    EXPECT_EQ(para_cp437("ç é í ó"), std::optional<std::string>("\x87 \x82 \xA1 \xA2"));
    EXPECT_EQ(para_cp437("Relatório.pdf"), std::optional<std::string>("Relat\xA2rio.pdf"));
    const std::string ascii = "pasta/Arquivo_01 (c\x01pia).txt";
    EXPECT_EQ(para_cp437(ascii), std::optional<std::string>(ascii));
    EXPECT_EQ(para_cp437(""), std::optional<std::string>(""));
}

// A character outside the table, or any byte sequence that is not well-formed UTF-8, makes the
// whole conversion give no value rather than a partial name.
TEST(ParaCp437, ForaDaTabelaOuUtf8InvalidoNaoTemForma) {
    for (const std::string& s : {std::string("Declaração.pdf"), std::string("põe"), std::string("€"),
                                 std::string("日本"), std::string("\xF0\x9F\x98\x80"), std::string("\xC3\x28"),
                                 std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("a\xC3")}) {
        EXPECT_FALSE(para_cp437(s).has_value()) << s;
    }
}

// What libzip's own table makes of each byte of the upper half, read as code page 437.
std::vector<std::string> metade_alta_pela_libzip() {
    zip_error_t erro;
    zip_error_init(&erro);
    // The archive sits over an empty in-memory buffer, and zip_discard drops it without writing
    // anything.
    zip_t* za = zip_open_from_source(zip_source_buffer_create(nullptr, 0, 0, &erro), ZIP_TRUNCATE, &erro);
    zip_error_fini(&erro);
    std::vector<std::string> out;
    if (!za) return out;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // Stores the raw byte as a name marked code page 437, and ZIP_FL_ENC_STRICT reads it back
        // as UTF-8. A failed add just leaves the vector short, which the size check in the test
        // catches.
        const zip_int64_t i = zip_file_add(za, byte.c_str(), zip_source_buffer(za, nullptr, 0, 0), ZIP_FL_ENC_CP437);
        if (i >= 0) out.push_back(zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT));
    }
    zip_discard(za);
    return out;
}

// Each character of the upper half goes through the writer and must come out as its byte.
TEST(ParaCp437, MetadeAltaIgualATabelaDaLibzip) {
    const std::vector<std::string> letras = metade_alta_pela_libzip();
    ASSERT_EQ(letras.size(), 128u);
    teste::TempHome home;
    const std::string origem = home.caminho("x.txt");
    teste::escrever_arquivo(origem, "x");
    const std::string arquivo = home.caminho("nomes.zip");
    {
        EscritorZip zip(arquivo);
        for (const std::string& letra : letras) zip.adicionar(origem, "n" + letra);
        zip.fechar();
    }
    const auto central = teste::ler_diretorio_central(arquivo);
    ASSERT_EQ(central.size(), 128u);
    for (size_t b = 0; b < 128; ++b) {
        EXPECT_EQ(central[b].nome, std::string("n") + static_cast<char>(0x80 + b)) << letras[b];
        // Bit 0x800 is the ZIP flag for UTF-8 names, so it must stay clear for names stored as
        // code page 437.
        EXPECT_EQ(central[b].flags & 0x800, 0) << letras[b];
    }
}

}  // namespace
}  // namespace halvora
