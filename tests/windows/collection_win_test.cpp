// A collection under Windows: accented names through the wide-character APIs, and copies
// that keep the last-write time and the attributes, read-only included.
#include "backup/collection.h"
#include "platform/file_copy.h"
#include "platform/wide.h"
#include "runtime/app_state.h"
#include "runtime/utf8_path.h"
#include "support/ambiente_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <system_error>

namespace halvora {
namespace {

using teste::escrever_arquivo;
using teste::ler_arquivo;

// 2019-05-06 07:08:09.1234567 UTC, in 100 ns units since 1601: a time no copy would get
// by accident, with digits below the second.
constexpr unsigned long long MOMENTO = 132014260891234567ULL;

// Splits a 64-bit count of 100 ns units into FILETIME's low and high 32-bit halves; estado joins
// them back the same way.
FILETIME filetime(unsigned long long v) { return {static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// A file's attributes and its last-write time. The default, with INVALID_FILE_ATTRIBUTES, is what
// estado returns for a file it cannot read, which the tests treat as missing.
struct Estado {
    DWORD atributos = INVALID_FILE_ATTRIBUTES;
    unsigned long long escrita = 0;
};

// Reads through the wide-character API so accented names reach the file system intact. It joins
// the two halves into one value that compares directly with MOMENTO.
Estado estado(const std::string& arquivo) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(plataforma::largo(arquivo).c_str(), GetFileExInfoStandard, &d)) return {};
    return {d.dwFileAttributes,
            (static_cast<unsigned long long>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime};
}

// Writes the content first and sets the time and attributes afterwards. A later write would change
// the last-write time, and once READONLY is set escrever_arquivo can no longer rewrite the file.
void preparar(const std::string& arquivo, const std::string& conteudo, unsigned long long escrita, DWORD atributos) {
    escrever_arquivo(arquivo, conteudo);
    HANDLE h = CreateFileW(plataforma::largo(arquivo).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // An ASSERT here only leaves preparar; the calling test goes on after the failure is recorded.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME ft = filetime(escrita);
    // Only the last-write time is set; the null pointers leave the creation and access times
    // unchanged.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesW(plataforma::largo(arquivo).c_str(), atributos));
}

class ColetaWin : public ::testing::Test {
protected:
    void SetUp() override { perfil.preparar_agente(); }
    teste::PerfilTemporario perfil;
};

TEST_F(ColetaWin, CopiasGuardamHoraDeEscritaEAtributos) {
    const std::string docs = PASTAS_PADRAO[0], mesa = PASTAS_PADRAO[1];
    struct Caso {
        std::string origem, relativo;
        DWORD atributos;
        unsigned long long escrita;
    };
    // Each case has its own time. MOMENTO + 17 differs by 1.7 µs, and the third is one day earlier
    // (86 400 s × 10 000 000 units), so a copy that rounds or mixes up times fails.
    const std::vector<Caso> casos = {
        {docs + "\\Projetos\\Clientes Ação\\Relatório Anual.PDF", "Projetos\\Clientes Ação\\Relatório Anual.PDF",
         FILE_ATTRIBUTE_READONLY, MOMENTO},
        {docs + "\\orçamento.docx", "orçamento.docx", FILE_ATTRIBUTE_NORMAL, MOMENTO + 17},
        {mesa + "\\Atalho é oculto.pdf", "Atalho é oculto.pdf", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
         MOMENTO - 86'400'0000000ULL},
    };
    for (const Caso& c : casos) preparar(c.origem, "conteúdo de " + c.relativo, c.escrita, c.atributos);
    // A .txt in the same folder is outside the extension list; it is the one file counted as
    // ignored.
    preparar(docs + "\\notas.txt", "fora do filtro", MOMENTO, FILE_ATTRIBUTE_NORMAL);

    const std::string destino = perfil.raiz() + "\\Cópias de Segurança";
    // The limit 1 << 20 is 1 048 576, far above the length of any content written here.
    const ContagemCopia r = copiar_arquivos(destino, {".pdf", ".docx"}, 1 << 20);
    EXPECT_EQ(r.copiados, 3);
    EXPECT_EQ(r.ignorados, 1);
    EXPECT_EQ(r.erros, 0);
    // destino_final must start with destino followed by the BACKUP_ESTACAO01 subfolder. Only that
    // prefix is fixed, so the copies are looked up under whatever follows.
    ASSERT_EQ(r.destino_final.rfind(destino + "\\BACKUP_ESTACAO01\\", 0), 0u) << r.destino_final;

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.relativo);
        const std::string copia = r.destino_final + "\\" + c.relativo;
        const Estado e = estado(copia);
        ASSERT_NE(e.atributos, INVALID_FILE_ATTRIBUTES) << "cópia ausente";
        EXPECT_EQ(ler_arquivo(copia), "conteúdo de " + c.relativo);
        EXPECT_EQ(e.escrita, c.escrita);
        // Only read-only and hidden are compared; other bits, such as archive, are free to differ
        // between source and copy.
        const DWORD relevantes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
        EXPECT_EQ(e.atributos & relevantes, c.atributos & relevantes);
    }
}

TEST_F(ColetaWin, CopiaSubstituiUmaCopiaSomenteLeitura) {
    const std::string origem = perfil.raiz() + "\\fonte ç.pdf", alvo = perfil.raiz() + "\\alvo ç.pdf";
    preparar(origem, "primeira", MOMENTO, FILE_ATTRIBUTE_READONLY);
    // The first copy leaves a read-only file at alvo, which the second copy must overwrite.
    ASSERT_TRUE(plataforma::copiar_arquivo(caminho(origem), caminho(alvo)));
    ASSERT_TRUE(estado(alvo).atributos & FILE_ATTRIBUTE_READONLY);

    // The source itself is read-only, so its attribute is cleared before preparar rewrites it.
    SetFileAttributesW(plataforma::largo(origem).c_str(), FILE_ATTRIBUTE_NORMAL);
    preparar(origem, "segunda, mais longa", MOMENTO + 1, FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(plataforma::copiar_arquivo(caminho(origem), caminho(alvo)));
    EXPECT_EQ(ler_arquivo(alvo), "segunda, mais longa");
    // MOMENTO + 1 is one 100 ns unit later than the first copy, so the time shows that the new
    // source was copied.
    EXPECT_EQ(estado(alvo).escrita, MOMENTO + 1);
    EXPECT_TRUE(estado(alvo).atributos & FILE_ATTRIBUTE_READONLY);
}

// A reparse point planted in a destination is never followed: a folder link where a backup
// folder goes is refused, and a file link where a copy goes is replaced by the copy.
TEST_F(ColetaWin, PontosDeReparseNoDestinoNuncaSaoSeguidos) {
    constexpr DWORD SEM_PRIVILEGIO = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::string alheio = perfil.raiz() + "\\alheio", destino = perfil.raiz() + "\\destino";
    escrever_arquivo(alheio + "\\segredo.txt", "segredo");
    escrever_arquivo(perfil.raiz() + "\\fonte.pdf", "cópia");
    // destino is a plain folder; only the entries created inside it below are links.
    ASSERT_TRUE(CreateDirectoryW(plataforma::largo(destino).c_str(), nullptr));
    const std::string pasta = destino + "\\pasta", arquivo = destino + "\\x.pdf";
    if (!CreateSymbolicLinkW(plataforma::largo(pasta).c_str(), plataforma::largo(alheio).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SEM_PRIVILEGIO) ||
        !CreateSymbolicLinkW(plataforma::largo(arquivo).c_str(), plataforma::largo(alheio + "\\segredo.txt").c_str(),
                             SEM_PRIVILEGIO)) {
        // A system that cannot make links cannot run this case, so the test is skipped instead of
        // failed.
        GTEST_SKIP() << "este Windows (ou Wine) não cria links simbólicos: erro " << GetLastError();
    }
    // Wine makes the link but may not answer for it as a reparse point (seen: no attributes at
    // all, as if nothing were there); the case cannot be told apart from a missing folder then.
    const DWORD atributos = GetFileAttributesW(plataforma::largo(pasta).c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "o link criado não aparece como ponto de reparse (atributos " << atributos << ")";

    // raiz opens destino itself; subpasta and copiar below take names relative to it.
    const auto raiz = plataforma::PastaDestino::raiz(caminho(destino));
    // Opening the linked folder must throw std::system_error with too_many_symbolic_link_levels.
    // Returning normally records a failure.
    try {
        raiz.subpasta(caminho("pasta"));
        ADD_FAILURE() << "a pasta-link foi aceita";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::too_many_symbolic_link_levels);
    }
    EXPECT_FALSE(plataforma::pasta_sem_link(caminho(pasta)));
    EXPECT_FALSE(plataforma::arquivo_comum_sem_link(caminho(arquivo)));

    // Copying onto the file link succeeds and replaces the link itself. The target segredo.txt
    // keeps its content, and x.pdf becomes a plain file holding the copy.
    EXPECT_TRUE(raiz.copiar(caminho(perfil.raiz() + "\\fonte.pdf"), caminho("x.pdf")));
    EXPECT_EQ(ler_arquivo(alheio + "\\segredo.txt"), "segredo");
    EXPECT_EQ(ler_arquivo(arquivo), "cópia");
    EXPECT_TRUE(plataforma::arquivo_comum_sem_link(caminho(arquivo)));
}

}  // namespace
}  // namespace halvora
