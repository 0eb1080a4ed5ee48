/*
 * Checks compactar_pasta. With compactar_ativo set in the Config, it packs a run folder into a zip
 * beside it named after the folder, with every entry prefixed by the folder name. It then deletes
 * the folder, logs three lines and returns the zip path. When compression is off it does nothing
 * and returns an empty string; on failure it logs an error and returns an empty string. The
 * Compactacao fixture fixes one run folder in a temporary home, dates each file it writes, and
 * reads the log only when LOG_FILE exists.
 */
#include "backup/compaction.h"
#include "runtime/app_state.h"
#include "support/temp_home.h"
#include "zip_inspection.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace halvora {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

// Seconds since 1970 for a local date and time.
std::int64_t local(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// file_clock::from_sys turns the system-clock time into the file_time_type that last_write_time
// takes.
void datar(const fs::path& p, std::int64_t segundos) {
    const auto desde = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(segundos));
    fs::last_write_time(p, std::chrono::file_clock::from_sys(desde));
}

std::string texto_repetido(size_t n) {
    std::string s;
    while (s.size() < n) s += "Relatório trimestral, linha " + std::to_string(s.size()) + "\n";
    // Cut to exactly n bytes, so sizes add up to the totals the log line expects.
    s.resize(n);
    return s;
}

class Compactacao : public ::testing::Test {
protected:
    TempHome home;
    const fs::path backup = home.caminho("destino/BACKUP_ESTACAO01");
    const fs::path pasta = backup / "20250308_143005";
    // The expected archive is the folder name plus .zip, in the same parent.
    const std::string caminho_zip = (backup / "20250308_143005.zip").string();
    // Default configuration with compression on; tests switch it off by changing or erasing
    // compactar_ativo.
    Config cfg = [] {
        Config c = config_padrao();
        c["compactar_ativo"] = 1;
        return c;
    }();

    fs::path criar(const std::string& relativo, const std::string& conteudo, std::int64_t quando) {
        const fs::path p = pasta / relativo;
        escrever_arquivo(p, conteudo);
        datar(p, quando);
        return p;
    }
    std::vector<std::string> log() const {
        // Before anything is logged there is no log file, so an empty list stands for no lines.
        return fs::exists(LOG_FILE) ? home.mensagens_log() : std::vector<std::string>{};
    }
};

TEST_F(Compactacao, DesligadaNaoFazNadaNemRegistra) {
    criar("a.pdf", "a", local(2020, 1, 1, 10, 0, 0));
    // 0, false and an empty string all count as off, and so does a missing key.
    for (const Config& valor : {Config(0), Config(false), Config("")}) {
        cfg["compactar_ativo"] = valor;
        EXPECT_EQ(compactar_pasta(pasta.string(), cfg), "") << valor.dump();
    }
    cfg.erase("compactar_ativo");
    EXPECT_EQ(compactar_pasta(pasta.string(), cfg), "");
    EXPECT_TRUE(fs::exists(pasta / "a.pdf"));
    EXPECT_FALSE(fs::exists(caminho_zip));
    EXPECT_TRUE(log().empty());
}

TEST_F(Compactacao, GravaEntradasNomesDatasEDeflateERemoveAPasta) {
    // The three sizes add to 1572864 bytes, which is 1.5 × 1048576, hence "Tamanho Original: 1.50
    // MB" in the log.
    const std::string relatorio = texto_repetido(1000000), declaracao = texto_repetido(72864),
                      proposta = texto_repetido(500000);
    // t2 and t3 lie on the edges of the DOS date range, 1980 to 2107; t3 ends at 58 seconds
    // because DOS time counts seconds in steps of two.
    const std::int64_t t1 = local(2021, 5, 17, 13, 45, 31), t2 = local(1980, 1, 1, 0, 0, 0),
                       t3 = local(2107, 12, 31, 23, 59, 58);
    criar("Relatório.pdf", relatorio, t1);
    criar("Declaração.pdf", declaracao, t2);
    criar("Projetos/Clientes/Proposta.docx", proposta, t3);
    fs::create_directories(pasta / "Vazia");
    // A stale file at the archive's path is replaced by the new archive.
    escrever_arquivo(caminho_zip, "um arquivo antigo no caminho do zip");

    EXPECT_EQ(compactar_pasta(pasta.string(), cfg), caminho_zip);

    EXPECT_FALSE(fs::exists(pasta));
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Iniciando compactação de: " + pasta.string(),
                         "Compactação concluída: " + caminho_zip + " | Tamanho Original: 1.50 MB",
                         "Pasta original excluída: " + pasta.string(),
                     }));

    const auto entradas = teste::ler_diretorio_central(caminho_zip);
    ASSERT_EQ(entradas.size(), 3u);
    // A folder's files come before its sub-folders.
    EXPECT_EQ(entradas[2].nome, "20250308_143005/Projetos/Clientes/Proposta.docx");
    std::map<std::string, teste::EntradaCentral> por_nome;
    for (const auto& e : entradas) por_nome[e.nome] = e;
    // Relatório is stored in its code page 437 form with bit 11 (0x800) clear. Declaração, whose
    // characters are not all in that code page, is stored in UTF-8 with bit 11 set.
    const std::string nome_cp437 = "20250308_143005/Relat\xA2rio.pdf";
    const std::string nome_utf8 = "20250308_143005/Declaração.pdf";
    ASSERT_TRUE(por_nome.count(nome_cp437));
    ASSERT_TRUE(por_nome.count(nome_utf8));
    EXPECT_EQ(por_nome[nome_cp437].flags & 0x800, 0);
    EXPECT_EQ(por_nome[nome_utf8].flags & 0x800, 0x800);

    const std::vector<std::tuple<std::string, std::int64_t, std::string>> esperadas = {
        {nome_cp437, t1, relatorio},
        {nome_utf8, t2, declaracao},
        {"20250308_143005/Projetos/Clientes/Proposta.docx", t3, proposta},
    };
    for (const auto& [nome, quando, conteudo] : esperadas) {
        const auto& e = por_nome[nome];
        EXPECT_EQ(e.metodo, ZIP_CM_DEFLATE) << nome;
        // Bits 1-2 clear: deflate's normal level (6), not the maximum (9).
        EXPECT_EQ(e.flags & 0x6, 0) << nome;
        // Bit 0 clear: the entry is not encrypted.
        EXPECT_EQ(e.flags & 0x1, 0) << nome;
        // The stored DOS date and time must equal the conversion of each file's modification time.
        EXPECT_EQ(std::make_pair(e.data_dos, e.hora_dos), teste::data_hora_dos(quando)) << nome;
        EXPECT_EQ(e.tamanho, conteudo.size()) << nome;
    }
    // The entry is found by its UTF-8 name even though its header holds the code page 437 form.
    EXPECT_EQ(teste::conteudo_da_entrada(caminho_zip, "20250308_143005/Relatório.pdf"), relatorio);
    EXPECT_EQ(teste::conteudo_da_entrada(caminho_zip, nome_utf8), declaracao);
    EXPECT_EQ(teste::conteudo_da_entrada(caminho_zip, "20250308_143005/Projetos/Clientes/Proposta.docx"), proposta);

    // unzip -t tests every entry's data. zipinfo -1 lists one name per line, so each name is
    // searched together with its newline.
    const auto [status_teste, saida_teste] = teste::executar("unzip -t '" + caminho_zip + "'");
    EXPECT_EQ(status_teste, 0) << saida_teste;
    const auto [status_lista, lista] = teste::executar("zipinfo -1 '" + caminho_zip + "'");
    EXPECT_EQ(status_lista, 0) << lista;
    EXPECT_NE(lista.find("20250308_143005/Projetos/Clientes/Proposta.docx\n"), std::string::npos) << lista;
    EXPECT_NE(lista.find(nome_utf8 + "\n"), std::string::npos) << lista;
    // An empty folder gives no entry.
    EXPECT_EQ(lista.find("Vazia"), std::string::npos) << lista;
}

// Names stored in code page 437 carry their UTF-8 form in a Unicode Path field, which Info-ZIP
// and 7-Zip on Linux read; names stored in UTF-8 carry the flag. Both tools give back the
// exact names, and the stored header names and flags stay as they were.
TEST_F(Compactacao, NomesAcentuadosVoltamCertosComUnzipE7z) {
    const std::int64_t quando = local(2025, 3, 8, 14, 30, 4);
    const std::vector<std::string> nomes = {"Relatórios 2025/Ação.pdf", "Relatórios/Índice.xlsx",
                                            "Relatórios/Relatório é só.pdf", "Simples/ascii.pdf"};
    for (const std::string& n : nomes) criar(n, "conteúdo de " + n, quando);
    ASSERT_EQ(compactar_pasta(pasta.string(), cfg), caminho_zip);

    std::map<std::string, std::uint16_t> flags;
    for (const auto& e : teste::ler_diretorio_central(caminho_zip)) flags[e.nome] = e.flags;
    // This name fits code page 437, so its header holds that form without bit 11; Ação needs UTF-8
    // and sets it.
    EXPECT_EQ(flags.at("20250308_143005/Relat\xA2rios/Relat\xA2rio \x82 s\xA2.pdf") & 0x800, 0);
    EXPECT_EQ(flags.at("20250308_143005/Relatórios 2025/Ação.pdf") & 0x800, 0x800);

    const std::vector<std::pair<const char*, std::string>> ferramentas = {
        {"unzip", "unzip -q '" + caminho_zip + "' -d "},
        {"7z", "7z x -y '" + caminho_zip + "' -o"},
    };
    for (const auto& [nome, comando] : ferramentas) {
        SCOPED_TRACE(nome);
        const fs::path saida = home.caminho(std::string("extraido-") + nome);
        // LC_ALL=C.UTF-8 makes both tools write the names to disk as UTF-8, whatever the test's
        // locale.
        const auto [status, texto] = teste::executar("LC_ALL=C.UTF-8 " + comando + "'" + saida.string() + "'");
        ASSERT_EQ(status, 0) << texto;
        std::set<std::string> extraidos;
        // Only regular files are compared; the folders follow from their paths.
        for (const auto& e : fs::recursive_directory_iterator(saida))
            if (e.is_regular_file()) extraidos.insert(fs::relative(e.path(), saida).generic_string());
        std::set<std::string> esperados;
        for (const std::string& n : nomes) esperados.insert("20250308_143005/" + n);
        EXPECT_EQ(extraidos, esperados);
        for (const std::string& n : nomes)
            EXPECT_EQ(ler_arquivo(saida / "20250308_143005" / n), "conteúdo de " + n) << n;
    }
}

// Top-down and depth-first: every folder's entries form one run, its own files first.
TEST_F(Compactacao, EntradasSeguemOPercursoEmProfundidade) {
    const std::int64_t t = local(2022, 2, 2, 2, 2, 2);
    // C/C1/c1.pdf is written before C/c.pdf, yet the archive must still put c.pdf first.
    for (const char* p : {"raiz.pdf", "A/a.pdf", "A/A1/a1.pdf", "A/A1/A11/a11.pdf", "A/A2/a2.pdf", "B/b.pdf",
                          "B/B1/b1.pdf", "C/C1/c1.pdf", "C/c.pdf"})
        criar(p, p, t);
    ASSERT_EQ(compactar_pasta(pasta.string(), cfg), caminho_zip);

    std::vector<std::string> pastas_das_entradas;
    for (const auto& e : teste::ler_diretorio_central(caminho_zip))
        pastas_das_entradas.push_back(fs::path(e.nome).parent_path().generic_string() + "/");
    ASSERT_EQ(pastas_das_entradas.size(), 9u);
    std::set<std::string> pastas;
    for (const auto& d : pastas_das_entradas) {
        // Collects every ancestor folder of every entry, the run folder itself included.
        for (fs::path p = d.substr(0, d.size() - 1); !p.empty(); p = p.parent_path())
            pastas.insert(p.generic_string() + "/");
    }
    for (const std::string& f : pastas) {
        std::vector<size_t> dentro;
        for (size_t i = 0; i < pastas_das_entradas.size(); ++i) {
            if (pastas_das_entradas[i].rfind(f, 0) == 0) dentro.push_back(i);
        }
        ASSERT_FALSE(dentro.empty()) << f;
        // The folder's entries must form one contiguous run; for indices 1 to 4 that is 4 - 1 + 1
        // = 4 entries.
        EXPECT_EQ(dentro.back() - dentro.front() + 1, dentro.size()) << f;
        // Once an entry from a sub-folder appears, no entry of the folder's own files may follow.
        bool ainda_proprios = true;
        for (size_t i : dentro) {
            const bool proprio = pastas_das_entradas[i] == f;
            EXPECT_FALSE(proprio && !ainda_proprios) << f << ": um arquivo da pasta depois de uma sub-pasta";
            if (!proprio) ainda_proprios = false;
        }
    }
}

TEST_F(Compactacao, PastaVaziaDaArquivoSemEntradas) {
    // Only empty sub-folders: the archive has no entries yet passes libzip's ZIP_CHECKCONS check,
    // the folder is still removed, and the logged size is 0.00 MB.
    fs::create_directories(pasta / "so_pastas/vazia");
    EXPECT_EQ(compactar_pasta(pasta.string(), cfg), caminho_zip);
    EXPECT_FALSE(fs::exists(pasta));
    EXPECT_TRUE(teste::ler_diretorio_central(caminho_zip).empty());
    int erro = 0;
    zip_t* za = zip_open(caminho_zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    ASSERT_NE(za, nullptr) << erro;
    EXPECT_EQ(zip_get_num_entries(za, 0), 0);
    zip_discard(za);
    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(log()[1], "Compactação concluída: " + caminho_zip + " | Tamanho Original: 0.00 MB");
}

TEST_F(Compactacao, DataForaDoFormatoGuardaAsEntradasAnterioresEAPasta) {
    struct Caso {
        const char* nome;
        std::int64_t data_ruim;
        bool com_anterior;
    };
    // Because a folder's files come first, a.pdf is already archived when the out-of-range
    // Sub/velho.pdf fails. The archive keeps the entries written so far and must still test valid,
    // while the folder stays whole. In the third case the bad file is the first, so the archive
    // exists with no entries.
    const std::vector<Caso> casos = {
        {"antes de 1980", local(1979, 12, 31, 23, 59, 59), true},
        {"depois de 2107", local(2108, 1, 1, 0, 0, 0), true},
        {"a primeira já é ruim", local(1975, 6, 1, 12, 0, 0), false},
    };
    for (const Caso& c : casos) {
        TempHome casa;
        const fs::path raiz = fs::path(casa.caminho("BACKUP_PC")) / "20250308_143005";
        const std::string zip = raiz.string() + ".zip";
        if (c.com_anterior) {
            escrever_arquivo(raiz / "a.pdf", "a");
            datar(raiz / "a.pdf", local(2020, 2, 3, 4, 5, 6));
        }
        escrever_arquivo(raiz / "Sub/velho.pdf", "v");
        datar(raiz / "Sub/velho.pdf", c.data_ruim);

        EXPECT_EQ(compactar_pasta(raiz.string(), cfg), "") << c.nome;

        const auto linhas = casa.mensagens_log();
        // Only the start line and an error line naming the file; no completion or deletion line.
        ASSERT_EQ(linhas.size(), 2u) << c.nome;
        EXPECT_EQ(linhas[0], "Iniciando compactação de: " + raiz.string());
        EXPECT_EQ(linhas[1].rfind("ERRO durante a compactação: ", 0), 0u) << linhas[1];
        EXPECT_NE(linhas[1].find("velho.pdf"), std::string::npos) << linhas[1];
        EXPECT_TRUE(fs::exists(raiz / "Sub/velho.pdf")) << c.nome;
        EXPECT_EQ(fs::exists(raiz / "a.pdf"), c.com_anterior) << c.nome;
        ASSERT_TRUE(fs::exists(zip)) << c.nome;
        const auto entradas = teste::ler_diretorio_central(zip);
        std::vector<std::string> nomes;
        for (const auto& e : entradas) nomes.push_back(e.nome);
        const std::vector<std::string> esperados =
            c.com_anterior ? std::vector<std::string>{"20250308_143005/a.pdf"} : std::vector<std::string>{};
        EXPECT_EQ(nomes, esperados) << c.nome;
        if (c.com_anterior) {
            EXPECT_EQ(teste::executar("unzip -t '" + zip + "'").first, 0) << c.nome;
        }
    }
}

TEST_F(Compactacao, ArquivoQueNaoPodeSerGravadoDeixaAPastaIntacta) {
    criar("a.pdf", "a", local(2020, 1, 1, 10, 0, 0));
    // A folder stands where the archive must go.
    fs::create_directories(fs::path(caminho_zip) / "dentro");
    EXPECT_EQ(compactar_pasta(pasta.string(), cfg), "");
    EXPECT_TRUE(fs::exists(pasta / "a.pdf"));
    // The blocking folder and its content are untouched.
    EXPECT_TRUE(fs::is_directory(fs::path(caminho_zip) / "dentro"));
    const auto linhas = log();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].rfind("ERRO durante a compactação: ", 0), 0u) << linhas[1];
    // Nothing left beside it: no temporary file of the failed archive.
    std::set<std::string> nomes;
    for (const auto& e : fs::directory_iterator(backup)) nomes.insert(e.path().filename().string());
    EXPECT_EQ(nomes, (std::set<std::string>{"20250308_143005", "20250308_143005.zip"}));
}

TEST_F(Compactacao, PastaInexistenteFalhaSemCriarArquivo) {
    // The machine folder exists but the run folder does not; the error line begins with the run
    // folder's path and no archive is created.
    fs::create_directories(backup);
    EXPECT_EQ(compactar_pasta(pasta.string(), cfg), "");
    EXPECT_FALSE(fs::exists(caminho_zip));
    const auto linhas = log();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].rfind("ERRO durante a compactação: " + pasta.string(), 0), 0u) << linhas[1];
}

}  // namespace
}  // namespace halvora
