#include "platform/file_copy.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>

namespace halvora {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

std::string bytes_aleatorios(size_t n) {
    std::mt19937_64 gerador(42);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gerador());
    return s;
}

struct stat estado(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

TEST(CopiarArquivo, MantemConteudoDataComNanossegundosEPermissoes) {
    TempHome home;
    const fs::path origem = home.caminho("origem.bin");
    const fs::path destino = home.caminho("destino.bin");
    // Several MB, so that the kernel copy runs more than one round and the tail is checked.
    const std::string conteudo = bytes_aleatorios(5 * 1024 * 1024 + 123);
    escrever_arquivo(origem, conteudo);
    const timespec tempos[2] = {{1600000000, 111111111}, {1500000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, origem.c_str(), tempos, 0), 0);
    ASSERT_EQ(::chmod(origem.c_str(), 0640), 0);

    ASSERT_TRUE(plataforma::copiar_arquivo(origem, destino));
    EXPECT_EQ(ler_arquivo(destino), conteudo);
    const struct stat st = estado(destino);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    // The owner's bits only: a copy is never more open than its source, nor open to others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(CopiarArquivo, SomenteLeituraSeMantemEEhSubstituidoNaCopiaSeguinte) {
    TempHome home;
    const fs::path a = home.caminho("a.pdf"), b = home.caminho("b.pdf"), destino = home.caminho("copia.pdf");
    escrever_arquivo(a, "primeira versão, mais longa que a segunda");
    escrever_arquivo(b, "segunda");
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0);

    ASSERT_TRUE(plataforma::copiar_arquivo(a, destino));
    EXPECT_EQ(estado(destino).st_mode & 07777, 0400u);
    ASSERT_TRUE(plataforma::copiar_arquivo(b, destino));
    EXPECT_EQ(ler_arquivo(destino), "segunda");
    EXPECT_EQ(estado(destino).st_mode & 07777, estado(b).st_mode & 0700);
}

TEST(CopiarArquivo, FalhasDevolvemFalsoSemDeixarArquivo) {
    TempHome home;
    const fs::path arquivo = home.caminho("x.pdf");
    escrever_arquivo(arquivo, "conteúdo");
    const fs::path pasta = home.caminho("pasta.pdf");
    fs::create_directories(pasta / "dentro");
    const fs::path fifo = home.caminho("fila.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    struct Caso {
        const char* nome;
        fs::path origem, destino;
    };
    const std::vector<Caso> casos = {
        {"origem inexistente", home.caminho("nao_existe.pdf"), home.caminho("c1.pdf")},
        {"origem é pasta", pasta, home.caminho("c2.pdf")},
        // Opening a FIFO for reading would wait for a writer forever.
        {"origem é FIFO", fifo, home.caminho("c3.pdf")},
        {"pasta do destino inexistente", arquivo, home.caminho("sem_pasta/c4.pdf")},
        {"arquivo no lugar da pasta do destino", arquivo, arquivo / "c5.pdf"},
    };
    for (const auto& c : casos) {
        EXPECT_FALSE(plataforma::copiar_arquivo(c.origem, c.destino)) << c.nome;
        EXPECT_FALSE(fs::exists(c.destino)) << c.nome;
    }

    // A folder standing where the copy must go stays as it was.
    EXPECT_FALSE(plataforma::copiar_arquivo(arquivo, pasta));
    EXPECT_TRUE(fs::is_directory(pasta / "dentro"));
}

// Someone who can write to the destination put a link where the copy goes: the link is
// replaced by the copy, and what it points at is never written.
TEST(CopiarArquivo, LinkNoDestinoEhSubstituidoSemEscreverNoAlvo) {
    TempHome home;
    const fs::path origem = home.caminho("origem.pdf");
    escrever_arquivo(origem, "cópia nova");
    const fs::path alvo = home.caminho("alvo/.bashrc");
    escrever_arquivo(alvo, "do usuário");
    const fs::path destino = home.caminho("destino/x.pdf");
    struct Caso {
        const char* nome;
        fs::path aponta_para;
    };
    const std::vector<Caso> casos = {
        {"link para um arquivo", alvo},
        {"link para uma pasta", alvo.parent_path()},
        {"link quebrado", home.caminho("alvo/novo")},
        {"link para si mesmo", destino},
    };
    fs::create_directories(destino.parent_path());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove(destino);
        fs::create_symlink(c.aponta_para, destino);
        ASSERT_TRUE(plataforma::copiar_arquivo(origem, destino));
        EXPECT_FALSE(fs::is_symlink(destino));
        EXPECT_EQ(ler_arquivo(destino), "cópia nova");
        EXPECT_EQ(ler_arquivo(alvo), "do usuário");
        EXPECT_FALSE(fs::exists(home.caminho("alvo/novo")));
        EXPECT_EQ(std::distance(fs::directory_iterator(alvo.parent_path()), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace halvora
