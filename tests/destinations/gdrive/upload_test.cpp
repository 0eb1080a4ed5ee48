// Uploading a run's result: an archive as one file, a run folder as one flat Drive sub-folder.
#include "destinations/gdrive.h"
#include "drive_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace halvora::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using json = nlohmann::ordered_json;

const std::string INICIO_PASTA = "Enviando arquivos de pasta para o Google Drive...";
const std::string CONCLUIDO = "Envio para Google Drive concluído.";
const std::string SEM_SUBPASTA = "Não foi possível criar subpasta de backup no Drive.";
const std::string COTA = "HTTP 403 storageQuotaExceeded: The user's Drive storage quota has been exceeded.";

// Every byte value, and the delimiter's own opening, across several transfer buffers.
std::string conteudo_binario() {
    std::string s;
    for (int i = 0; i < 300000; ++i) s += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s + "\r\n--halvora_\r\n--";
}

json metadados_envio(const std::string& nome, const std::string& pai) {
    json m;
    m["name"] = nome;
    m["parents"] = json::array({pai});
    return m;
}

json metadados_pasta(const std::string& nome, const std::string& pai) {
    json m;
    m["name"] = nome;
    m["mimeType"] = "application/vnd.google-apps.folder";
    m["parents"] = json::array({pai});
    return m;
}

std::string erro_envio(const std::string& caminho, const std::string& e) {
    return "Erro ao enviar arquivo '" + caminho + "' para o Drive: " + e;
}

TEST_F(DriveTest, ArquivoZipVaiInteiroComOsValoresDaTabela) {
    const std::string conteudo = conteudo_binario();
    const std::string zip = arquivo("BACKUP_ESTACAO01/20240102_030405.ZIP", conteudo);
    cfg["gdrive_credentials"] = "  " + caminho_chave + " ";
    cfg["gdrive_folder_id"] = " " + PASTA_RAIZ + "\n";
    enviar_pasta_para_gdrive(zip, cfg);

    EXPECT_THAT(log(), ElementsAre("Enviando arquivo ZIP para o Google Drive: 20240102_030405.ZIP", CONCLUIDO));
    const std::vector<ItemDrive> itens = servidor.itens();
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_FALSE(itens[0].pasta);
    EXPECT_EQ(itens[0].metadados, metadados_envio("20240102_030405.ZIP", PASTA_RAIZ));
    EXPECT_TRUE(itens[0].conteudo == conteudo) << "content differs";

    const std::vector<PedidoVisto> pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].caminho, "/token");
    EXPECT_EQ(pedidos[1].caminho, "/upload/drive/v3/files");
    const std::map<std::string, std::string> consulta{
        {"uploadType", "multipart"}, {"fields", "id"}, {"supportsAllDrives", "true"}};
    EXPECT_EQ(pedidos[1].consulta, consulta);
    EXPECT_EQ(pedidos[1].porta_cliente, pedidos[0].porta_cliente);
}

TEST_F(DriveTest, ArquivoZipQueFalhaNaoDizConcluido) {
    struct Caso {
        Falha falha;
        std::string erro;  // empty: the upload counts as done
    };
    const std::map<std::string, Caso> casos = {
        {"cota.zip", {Falha::http403, COTA}},
        {"erro-interno.zip", {Falha::http500, "HTTP 500 (resposta sem detalhes do erro)"}},
        {"nao-json.zip", {Falha::nao_json, "HTTP 200 com resposta que não é um objeto JSON"}},
        {"caiu.zip", {Falha::conexao_fechada, "transfer closed with 100 bytes remaining to read"}},
        {"sem-id.zip", {Falha::sem_id, ""}},  // the reply is not used
    };
    for (const auto& [nome, caso] : casos) {
        SCOPED_TRACE(nome);
        limpar_log();
        servidor.falhar(nome, caso.falha);
        const std::string zip = arquivo("BACKUP_ESTACAO01/" + nome, "PK");
        enviar_pasta_para_gdrive(zip, cfg);
        EXPECT_THAT(log(), ElementsAre("Enviando arquivo ZIP para o Google Drive: " + nome,
                                       caso.erro.empty() ? CONCLUIDO : erro_envio(zip, caso.erro)));
    }
    limpar_log();
    const std::string sumiu = home.caminho("BACKUP_ESTACAO01/sumiu.zip");
    enviar_pasta_para_gdrive(sumiu, cfg);
    ASSERT_EQ(log().size(), 2u);
    EXPECT_TRUE(log()[1].starts_with(erro_envio(sumiu, "não foi possível ler o arquivo: "))) << log()[1];
    EXPECT_THAT(servidor.itens(), IsEmpty());
}

TEST_F(DriveTest, PastaAninhadaViraUmaSubpastaPlana) {
    const std::string run = home.caminho("BACKUP_ESTACAO01/20240102_030405");
    const std::map<std::string, std::string> arquivos = {
        {"relatório.docx", "raiz 1"},      {"b.pdf", conteudo_binario()},     {"sub1/c.xlsx", "sub1"},
        {"sub1/sub2/d.jpg", "sub1/sub2"}, {"sub3/relatório.docx", "sub3"},
    };
    for (const auto& [rel, conteudo] : arquivos) escrever_arquivo(run + "/" + rel, conteudo);
    std::filesystem::create_directories(run + "/vazia");
    enviar_pasta_para_gdrive(run, cfg);

    EXPECT_THAT(log(), ElementsAre(INICIO_PASTA, CONCLUIDO));
    const std::vector<ItemDrive> pastas = pastas_criadas();
    ASSERT_EQ(pastas.size(), 1u);
    EXPECT_EQ(pastas[0].metadados, metadados_pasta("20240102_030405", PASTA_RAIZ));

    const std::vector<ItemDrive> enviados = arquivos_enviados();
    ASSERT_EQ(enviados.size(), arquivos.size());
    std::vector<std::string> nomes;
    std::multiset<std::string> conteudos;
    for (const ItemDrive& i : enviados) {
        nomes.push_back(i.metadados["name"]);
        EXPECT_EQ(i.metadados, metadados_envio(nomes.back(), pastas[0].id));
        conteudos.insert(i.conteudo);
    }
    std::multiset<std::string> esperados;
    for (const auto& [rel, conteudo] : arquivos) esperados.insert(conteudo);
    EXPECT_TRUE(conteudos == esperados) << "contents differ";
    // Top-down: the run folder's own files first, a folder's files before its sub-folders'.
    EXPECT_THAT(std::vector<std::string>(nomes.begin(), nomes.begin() + 2),
                UnorderedElementsAre("relatório.docx", "b.pdf"));
    EXPECT_LT(std::find(nomes.begin(), nomes.end(), "c.xlsx"), std::find(nomes.begin(), nomes.end(), "d.jpg"));

    const std::vector<PedidoVisto> pedidos = servidor.pedidos();
    for (const PedidoVisto& p : pedidos) EXPECT_EQ(p.porta_cliente, pedidos[0].porta_cliente);
}

TEST_F(DriveTest, NomeDaSubpastaSemSeparadoresNoFim) {
    const std::string run = home.caminho("BACKUP_ESTACAO01/20240102_030405");
    escrever_arquivo(run + "/a.txt", "a");
    for (const std::string& candidato : {run + "/", run + "//", run + "\\"}) {
        SCOPED_TRACE(candidato);
        limpar_log();
        enviar_pasta_para_gdrive(candidato, cfg);
        EXPECT_THAT(log(), ElementsAre(INICIO_PASTA, CONCLUIDO));
        EXPECT_EQ(pastas_criadas().back().metadados["name"], "20240102_030405");
    }
    // Two real folders' worth of files; a backslash is part of a name here, so that one is empty.
    EXPECT_EQ(arquivos_enviados().size(), 2u);
}

TEST_F(DriveTest, CandidatoSemArquivosDaSubpastaVazia) {
    std::filesystem::create_directories(home.caminho("runs/vazia"));
    arquivo("runs/notas.txt", "não é pasta");
    for (const std::string nome : {"vazia", "notas.txt", "sumiu"}) {
        SCOPED_TRACE(nome);
        limpar_log();
        enviar_pasta_para_gdrive(home.caminho("runs/" + nome), cfg);
        EXPECT_THAT(log(), ElementsAre(INICIO_PASTA, CONCLUIDO));
        EXPECT_EQ(pastas_criadas().back().metadados, metadados_pasta(nome, PASTA_RAIZ));
    }
    EXPECT_THAT(arquivos_enviados(), IsEmpty());
}

TEST_F(DriveTest, ArquivoQueFalhaNoMeioNaoParaOsOutros) {
    const std::string run = home.caminho("runs/20240102_030405");
    for (const std::string nome : {"a.txt", "b.txt", "c.txt", "d.txt"}) escrever_arquivo(run + "/" + nome, nome);
    servidor.falhar("b.txt", Falha::http403);
    servidor.falhar("c.txt", Falha::conexao_fechada);
    enviar_pasta_para_gdrive(run, cfg);

    const std::vector<std::string> linhas = log();
    ASSERT_EQ(linhas.size(), 4u);
    EXPECT_EQ(linhas.front(), INICIO_PASTA);
    EXPECT_EQ(linhas.back(), CONCLUIDO);
    EXPECT_THAT(std::vector<std::string>(linhas.begin() + 1, linhas.end() - 1),
                UnorderedElementsAre(erro_envio(run + "/b.txt", COTA),
                                     erro_envio(run + "/c.txt", "transfer closed with 100 bytes remaining to read")));
    std::vector<std::string> enviados;
    for (const ItemDrive& i : arquivos_enviados()) enviados.push_back(i.conteudo);
    EXPECT_THAT(enviados, UnorderedElementsAre("a.txt", "d.txt"));
}

TEST_F(DriveTest, SubpastaQueNaoECriadaNaoEnviaNada) {
    struct Caso {
        Falha falha;
        std::vector<std::string> linhas;
    };
    const std::map<std::string, Caso> casos = {
        {"cota", {Falha::http403, {INICIO_PASTA, "Erro ao criar pasta no Drive: " + COTA, SEM_SUBPASTA}}},
        {"caiu",
         {Falha::conexao_fechada,
          {INICIO_PASTA, "Erro ao criar pasta no Drive: transfer closed with 100 bytes remaining to read",
           SEM_SUBPASTA}}},
        {"nao-json",
         {Falha::nao_json,
          {INICIO_PASTA, "Erro ao criar pasta no Drive: HTTP 200 com resposta que não é um objeto JSON",
           SEM_SUBPASTA}}},
        {"sem-id", {Falha::sem_id, {INICIO_PASTA, SEM_SUBPASTA}}},
    };
    for (const auto& [nome, caso] : casos) {
        SCOPED_TRACE(nome);
        limpar_log();
        servidor.falhar(nome, caso.falha);
        arquivo("runs/" + nome + "/a.txt", "a");
        enviar_pasta_para_gdrive(home.caminho("runs/" + nome), cfg);
        EXPECT_EQ(log(), caso.linhas);
    }
    EXPECT_THAT(servidor.itens(), IsEmpty());
}

TEST_F(DriveTest, MesmoNomeDuasVezesDaDuasPastas) {
    const std::string run = home.caminho("runs/20240102_030405");
    escrever_arquivo(run + "/a.txt", "a");
    enviar_pasta_para_gdrive(run, cfg);
    enviar_pasta_para_gdrive(run, cfg);
    const std::vector<ItemDrive> pastas = pastas_criadas();
    ASSERT_EQ(pastas.size(), 2u);
    EXPECT_EQ(pastas[0].metadados["name"], pastas[1].metadados["name"]);
    EXPECT_NE(pastas[0].id, pastas[1].id);
    const std::vector<ItemDrive> enviados = arquivos_enviados();
    ASSERT_EQ(enviados.size(), 2u);
    EXPECT_EQ(enviados[0].metadados["parents"][0], pastas[0].id);
    EXPECT_EQ(enviados[1].metadados["parents"][0], pastas[1].id);
}

}  // namespace
}  // namespace halvora::teste
