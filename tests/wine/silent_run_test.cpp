// The real Windows executable, `--silent`, in a fresh Wine prefix without a display: a
// scheduled run over the share (the stand-in net.exe in the system folder), a local folder
// with compaction and Google Drive (the fake Drive on 127.0.0.1), read back from outside.
#include "../backup/zip_inspection.h"
#include "fake_drive.h"
#include "test_key.h"
#include "wine_agent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace halvora::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string EMAIL = "agente@halvora-teste.iam.gserviceaccount.com";
const std::string ID_CHAVE = "4f0c2d9e8b7a6f5e4d3c2b1a0f9e8d7c6b5a4f3e";
const std::string PASTA = "pasta-raiz-compartilhada";

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The files of a folder tree, as paths relative to it.
std::vector<fs::path> arquivos_sob(const fs::path& raiz) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(raiz))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), raiz));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AgenteWindows, SilenciosoFazOBackupAgendadoEmTodosOsDestinos) {
    const std::string exe = variavel_exigida("HALVORA_WIN_EXE");
    PrefixoWine prefixo;
    prefixo.pastas_reais_do_usuario();
    const fs::path perfil = prefixo.perfil_unix();
    gravar(perfil / "Documents/Relatórios/ação de março.docx", "relatório de março");
    gravar(perfil / "Desktop/planilha.xlsx", "planilha");
    gravar(perfil / "Desktop/foto.png", "fora da seleção");
    // Read-only for Wine: its copy keeps the attribute, and the run folder must still go.
    fs::permissions(perfil / "Desktop/planilha.xlsx",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    auto ambiente = prefixo.usar_net_substituto("C:\\net_registro.jsonl");
    const fs::path registro_net = prefixo.unix("C:\\net_registro.jsonl");

    const ChaveTeste chave = gerar_chave_teste();
    FakeDrive drive(chave.publica_pem, EMAIL, ID_CHAVE);
    drive.criar_pasta(PASTA, "Backups da equipe");
    gravar(fs::path(prefixo.dados_unix()) / "service_account.json",
           arquivo_chave_google(chave, EMAIL, ID_CHAVE, drive.token_uri()));

    // Starts in the current minute; a minute about to end would race the scheduler.
    std::time_t agora = std::time(nullptr);
    if (std::localtime(&agora)->tm_sec > 40) {
        std::this_thread::sleep_for(std::chrono::seconds(61 - std::localtime(&agora)->tm_sec));
        agora = std::time(nullptr);
    }
    const std::tm hora = *std::localtime(&agora);
    const std::string dados_windows = prefixo.perfil_windows() + "\\AppData\\Roaming\\Halvora Backup Agent";
    const std::string rede = "C:\\Compartilhamento", local = "C:\\Backup Local";
    fs::remove_all(prefixo.unix(rede));
    fs::remove_all(prefixo.unix(local));
    fs::create_directories(prefixo.unix(rede));
    nlohmann::json cfg = {
        {"hora1", std::to_string(hora.tm_hour)}, {"minuto1", std::to_string(hora.tm_min)},
        {"agendar_tipo", "diario"},               {"pasta_rede", rede},
        {"usuario_rede", "ana"},                  {"local_ativo", 1},
        {"local_pasta", local},                   {"compactar_ativo", 1},
        {"gdrive_ativo", 1},                      {"gdrive_folder_id", PASTA},
        {"gdrive_credentials", dados_windows + "\\service_account.json"},
    };
    const fs::path log = fs::path(prefixo.dados_unix()) / "backup_agent.log";
    fs::remove(log);
    gravar(fs::path(prefixo.dados_unix()) / "config_backup.json", cfg.dump(2));

    ambiente["HALVORA_GDRIVE_API_ROOT"] = drive.raiz();
    AgenteWine agente(prefixo, exe, {"--silent"}, ambiente);
    const auto fim = std::chrono::steady_clock::now() + 120s;
    std::vector<std::string> linhas;
    while (std::chrono::steady_clock::now() < fim) {
        linhas = mensagens_log_de(log.string());
        if (std::find(linhas.begin(), linhas.end(), "Rede desconectada.") != linhas.end()) break;
        ASSERT_FALSE(agente.esperar(0ms).has_value()) << ::testing::PrintToString(linhas);
        std::this_thread::sleep_for(200ms);
    }
    const std::string todas = ::testing::PrintToString(linhas);

    // The lines of each stage, in this order, and no error anywhere.
    char horario[8];
    std::snprintf(horario, sizeof horario, "%02d:%02d", hora.tm_hour, hora.tm_min);
    const std::vector<std::string> esperadas = {
        "Agente rodando em modo silencioso...",
        std::string("Horário agendado 1 atingido (") + horario + ").",
        "Iniciando backup...",
        "Conexão autenticada OK.",
        "Iniciando cópia para a Pasta de Rede...",
        "Rede finalizada | Copiados: 2 | Ignorados: 1 | Erros: 0",
        "Iniciando cópia para a Pasta Local: " + local + "...",
        "Local finalizado | Copiados: 2 | Ignorados: 1 | Erros: 0",
        "Envio para Google Drive concluído.",
        "Backup(s) finalizado(s) | Copiados (Total): 4 | Ignorados (Total): 2 | Erros (Total): 0",
        "Rede desconectada.",
    };
    auto pos = linhas.begin();
    for (const std::string& e : esperadas) {
        const auto achada = std::find(pos, linhas.end(), e);
        EXPECT_NE(achada, linhas.end()) << "falta, ou fora de ordem: " << e << "\n" << todas;
        if (achada != linhas.end()) pos = achada + 1;
    }
    for (const std::string& l : linhas) {
        EXPECT_NE(l.rfind("Erro", 0), 0u) << l;
        EXPECT_NE(l.rfind("ERRO", 0), 0u) << l;
        EXPECT_EQ(l.find("Falha"), std::string::npos) << l;
    }

    // Each destination holds one archive with the two selected files (not the picture),
    // names as UTF-8.
    std::vector<fs::path> zips;
    for (const std::string& destino : {rede, local}) {
        const std::vector<fs::path> achados = arquivos_sob(prefixo.unix(destino));
        ASSERT_EQ(achados.size(), 1u) << destino;
        EXPECT_EQ(achados[0].extension(), ".zip");
        EXPECT_EQ(achados[0].begin()->string().rfind("BACKUP_", 0), 0u) << achados[0];
        zips.push_back(fs::path(prefixo.unix(destino)) / achados[0]);
    }
    // Entries sit under the run folder's name, which is the archive's.
    const std::string execucao = zips[1].stem().string() + "/";
    const std::vector<EntradaCentral> entradas = ler_diretorio_central(zips[1].string());
    std::vector<std::pair<std::string, bool>> nomes;
    for (const EntradaCentral& e : entradas) nomes.emplace_back(e.nome, (e.flags & 0x800) != 0);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::pair<std::string, bool>>{{execucao + "Relatórios/ação de março.docx", true},
                                                                 {execucao + "planilha.xlsx", false}}));
    EXPECT_EQ(conteudo_da_entrada(zips[1].string(), execucao + "Relatórios/ação de março.docx"),
              "relatório de março");
    EXPECT_EQ(conteudo_da_entrada(zips[1].string(), execucao + "planilha.xlsx"), "planilha");

    // Drive got the share's archive, whole, signed in with the key (CNG's RS256).
    EXPECT_EQ(drive.violacoes(), std::vector<std::string>{});
    std::vector<ItemDrive> enviados;
    for (const ItemDrive& i : drive.itens())
        if (!i.pasta) enviados.push_back(i);
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].metadados["name"], zips[0].filename().string());
    EXPECT_TRUE(enviados[0].conteudo == ler(zips[0]));

    // The share was reached through net.exe: dropped, connected, dropped at the end.
    std::vector<nlohmann::json> chamadas;
    std::istringstream registro(ler(registro_net));
    for (std::string l; std::getline(registro, l);) chamadas.push_back(nlohmann::json::parse(l));
    ASSERT_GE(chamadas.size(), 3u);
    EXPECT_EQ(chamadas[0], (nlohmann::json{"use", rede, "/delete", "/y"}));
    EXPECT_EQ(chamadas[1], (nlohmann::json{"use", rede, "/user:ana", "/persistent:no"}));
    EXPECT_EQ(chamadas.back(), (nlohmann::json{"use", rede, "/delete", "/y"}));

    // Started at logon from where it is.
    const auto run = prefixo.valor_registro("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                            "HalvoraBackupAgent");
    ASSERT_TRUE(run.has_value());
    EXPECT_NE(run->find("halvora-backup-agent.exe\" --silent"), std::string::npos) << *run;
    EXPECT_FALSE(agente.esperar(0ms).has_value()) << "the agent ended on its own";
}

}  // namespace
}  // namespace halvora::teste
