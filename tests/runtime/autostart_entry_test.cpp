/*
 * Tests how the autostart entry is built, read and registered. montar_entrada_autostart produces
 * the desktop-entry text, quoting the executable by the format's rules and escaping control
 * characters; ler_entrada_desligada reads whether the main group hides the entry or switches it
 * off. registrar_inicio_automatico writes the entry into the home's autostart folder, rewriting
 * the command while carrying over an off switch, refusing to replace a file it cannot read, and
 * adding a working folder only when an installed icon is found.
 */
#include "platform/autostart.h"
#include "platform/desktop_entry.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace halvora {
namespace {

using plataforma::EntradaDesligada;
using plataforma::ler_entrada_desligada;
using plataforma::montar_entrada_autostart;
using plataforma::registrar_inicio_automatico;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::TempHome;

// Finds a line by the newline before KEY=, so a key on the very first line is never found, and
// returns it without its newline; a missing key gives empty, and a last line without a newline
// runs to the end because find returns npos.
std::string linha_com(const std::string& entrada, const std::string& chave) {
    const auto i = entrada.find("\n" + chave + "=");
    if (i == std::string::npos) return {};
    return entrada.substr(i + 1, entrada.find('\n', i + 1) - i - 1);
}

// The path is always quoted and followed by --silent; a single backslash becomes four: quoting
// doubles it, then the line's escaping doubles both.
TEST(EntradaAutostart, ExecCitadoPelasRegrasDoFormato) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"/usr/bin/halvora-backup-agent", R"(Exec="/usr/bin/halvora-backup-agent" --silent)"},
        {"/home/ana/Meus Programas/agente", R"(Exec="/home/ana/Meus Programas/agente" --silent)"},
        // A literal % would start a field code: it is doubled, inside the quotes as well.
        {"/opt/100%/agente", R"(Exec="/opt/100%%/agente" --silent)"},
        {"/opt/%f/agente", R"(Exec="/opt/%%f/agente" --silent)"},
        // ", `, $ take a backslash; the line's own escaping doubles every backslash again.
        {"/opt/a\"b`c$d/agente", R"(Exec="/opt/a\\"b\\`c\\$d/agente" --silent)"},
        {"/opt/a\\b/agente", R"(Exec="/opt/a\\\\b/agente" --silent)"},
        {"/opt/ação/agente", R"(Exec="/opt/ação/agente" --silent)"},
    };
    for (const auto& [exe, esperado] : casos) {
        EXPECT_EQ(linha_com(montar_entrada_autostart(exe, "", {}), "Exec"), esperado) << exe;
    }
}

// Newline, carriage return and tab in the paths come out as the two-character escapes \n, \r and
// \t, so no Hidden or second Exec line appears and the entry keeps its seven line breaks.
TEST(EntradaAutostart, QuebraDeLinhaNoCaminhoNaoCriaChaves) {
    const std::string entrada =
        montar_entrada_autostart("/tmp/x\nHidden=true\rExec=/bin/mal\t", "/tmp/p\nExec=/bin/mal", {});
    EXPECT_EQ(linha_com(entrada, "Exec"), R"(Exec="/tmp/x\nHidden=true\rExec=/bin/mal\t" --silent)");
    EXPECT_EQ(linha_com(entrada, "Path"), R"(Path=/tmp/p\nExec=/bin/mal)");
    EXPECT_EQ(entrada.find("\nHidden="), std::string::npos) << entrada;
    EXPECT_EQ(entrada.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(entrada.begin(), entrada.end(), '\n'), 7) << entrada;
}

// Only keys in the [Desktop Entry] group count; spaces around = and CRLF endings are allowed,
// commented lines and keys in later groups are ignored, and text without the group header or empty
// text reads as neither.
TEST(EntradaAutostart, EscolhaDeDesligarLidaDoGrupoPrincipal) {
    struct Caso {
        std::string texto;
        bool oculta, gnome_desligada;
    };
    const std::vector<Caso> casos = {
        {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", false, false},
        {"[Desktop Entry]\nHidden=true\n", true, false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false, true},
        {"[Desktop Entry]\r\nHidden = true\r\nX-GNOME-Autostart-enabled= false\r\n", true, true},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true", false, false},
        {"[Desktop Entry]\n# Hidden=true\n", false, false},
        {"[Desktop Entry]\nExec=x\n[Desktop Action y]\nHidden=true\nX-GNOME-Autostart-enabled=false\n", false, false},
        {"Hidden=true\n", false, false},
        {"", false, false},
    };
    for (const auto& c : casos) {
        const EntradaDesligada d = ler_entrada_desligada(c.texto);
        EXPECT_EQ(d.oculta, c.oculta) << c.texto;
        EXPECT_EQ(d.gnome_desligada, c.gnome_desligada) << c.texto;
    }
}

class RegistroAutostart : public ::testing::Test {
protected:
    TempHome home;
    std::string arquivo = home.caminho(".config/autostart/HalvoraBackupAgent.desktop");
};

// Entries switched off by Hidden=true or by X-GNOME-Autostart-enabled=false get the new Exec but
// keep their off switch, and a second registration leaves the file byte for byte the same.
TEST_F(RegistroAutostart, ReescreveOCaminhoMasNaoReligaUmaEntradaDesligada) {
    const std::vector<std::string> desligadas = {
        "[Desktop Entry]\nType=Application\nExec=\"/velho/agente\" --silent\nHidden=true\n",
        "[Desktop Entry]\nType=Application\nExec=\"/velho/agente\" --silent\nX-GNOME-Autostart-enabled=false\n",
    };
    for (const auto& antiga : desligadas) {
        escrever_arquivo(arquivo, antiga);
        registrar_inicio_automatico("/novo/agente");
        const std::string nova = ler_arquivo(arquivo);
        EXPECT_EQ(linha_com(nova, "Exec"), R"(Exec="/novo/agente" --silent)");
        const EntradaDesligada antes = ler_entrada_desligada(antiga);
        const EntradaDesligada depois = ler_entrada_desligada(nova);
        EXPECT_EQ(depois.oculta, antes.oculta) << nova;
        EXPECT_EQ(depois.gnome_desligada, antes.gnome_desligada) << nova;
        // And it stays so at the next start.
        registrar_inicio_automatico("/novo/agente");
        EXPECT_EQ(ler_arquivo(arquivo), nova);
    }

    // An entry that is on loses its Hidden line and gets X-GNOME-Autostart-enabled=true.
    escrever_arquivo(arquivo, "[Desktop Entry]\nExec=\"/velho/agente\" --silent\nHidden=false\n");
    registrar_inicio_automatico("/novo/agente");
    const std::string ligada = ler_arquivo(arquivo);
    EXPECT_EQ(linha_com(ligada, "Hidden"), "");
    EXPECT_EQ(linha_com(ligada, "X-GNOME-Autostart-enabled"), "X-GNOME-Autostart-enabled=true");
}

TEST_F(RegistroAutostart, EntradaIlegivelNaoESubstituida) {
    std::filesystem::create_directories(std::filesystem::path(arquivo).parent_path());
    // A FIFO at the entry's path cannot be read as a file: registration throws and the FIFO stays
    // in place.
    ASSERT_EQ(mkfifo(arquivo.c_str(), 0600), 0);
    EXPECT_THROW(registrar_inicio_automatico("/novo/agente"), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_fifo(arquivo));
}

// The executable sits in prefix/bin; the Path key appears only once icon.ico exists in
// prefix/share/halvora-backup-agent, and then it names that folder.
TEST_F(RegistroAutostart, PastaDeTrabalhoOndeOInstaladorPosOIcone) {
    const std::string prefixo = home.caminho("prefixo");
    const std::string exe = prefixo + "/bin/halvora-backup-agent";
    registrar_inicio_automatico(exe);
    EXPECT_EQ(linha_com(ler_arquivo(arquivo), "Path"), "") << "sem icon.ico instalado, nenhuma pasta";

    escrever_arquivo(prefixo + "/share/halvora-backup-agent/icon.ico", "ico");
    registrar_inicio_automatico(exe);
    EXPECT_EQ(linha_com(ler_arquivo(arquivo), "Path"), "Path=" + prefixo + "/share/halvora-backup-agent");
}

}  // namespace
}  // namespace halvora
