// The Drive side of the upload benchmark, in a process of its own so that its memory is not
// counted with the uploader's.
//   halvora-bench-drive servir <folder>     the strict fake Drive of the tests (keeps what it gets)
//   halvora-bench-drive descartar <folder>  reads every upload to the end and keeps nothing, for
//                                            files too large to hold in memory
// Writes into <folder> the API root (raiz), a key file it trusts (chave.json), the id of the
// folder to upload into (pasta) and an access token for other clients (token), then "pronto".
// Serves until its standard input closes, then prints what it received:
//   pastas=<n> arquivos=<n> bytes=<n> violacoes=<n>
#include "destinations/google_auth.h"
#include "fake_drive.h"
#include "test_key.h"

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace halvora;

const std::string EMAIL = "bench@halvora-bench.iam.gserviceaccount.com";
const std::string ID_CHAVE = "b3nch0000000000000000000000000000000000";
const std::string PASTA = "pasta-bench";

void gravar(const fs::path& p, const std::string& conteudo) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << conteudo;
}

// Blocks until the script closes our standard input.
void esperar_fim_da_entrada() {
    std::string linha;
    while (std::getline(std::cin, linha)) {
    }
}

int servir(const fs::path& pasta) {
    const teste::ChaveTeste chave = teste::gerar_chave_teste();
    teste::FakeDrive drive(chave.publica_pem, EMAIL, ID_CHAVE);
    drive.criar_pasta(PASTA, "Benchmark");
    gravar(pasta / "chave.json", teste::arquivo_chave_google(chave, EMAIL, ID_CHAVE, drive.token_uri()));
    ClienteHttp http;
    gravar(pasta / "token", obter_token(http, ler_chave_conta((pasta / "chave.json").string())).valor);
    gravar(pasta / "raiz", drive.raiz());
    gravar(pasta / "pasta", PASTA);
    gravar(pasta / "pronto", "");

    esperar_fim_da_entrada();
    std::uint64_t pastas = 0, arquivos = 0, bytes = 0;
    for (const teste::ItemDrive& i : drive.itens()) {
        if (i.pasta) {
            ++pastas;
        } else {
            ++arquivos;
            bytes += i.conteudo.size();
        }
    }
    for (const std::string& v : drive.violacoes()) std::cerr << "violação: " << v << "\n";
    std::cout << "pastas=" << pastas << " arquivos=" << arquivos << " bytes=" << bytes
              << " violacoes=" << drive.violacoes().size() << "\n";
    return 0;
}

int descartar(const fs::path& pasta) {
    httplib::Server s;
    std::atomic<std::uint64_t> pastas{0}, arquivos{0}, bytes{0};
    s.Post("/token", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token": "bench", "expires_in": 3600, "token_type": "Bearer"})", "application/json");
    });
    s.Post("/drive/v3/files", [&](const httplib::Request&, httplib::Response& res) {
        ++pastas;
        res.set_content(R"({"id": "pasta-descartada"})", "application/json");
    });
    s.Post("/upload/drive/v3/files",
           [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& ler) {
               std::uint64_t n = 0;
               ler([&](const char*, size_t k) {
                   n += k;
                   return true;
               });
               ++arquivos;
               bytes += n;
               res.set_content(R"({"id": "arquivo-descartado"})", "application/json");
           });
    s.set_tcp_nodelay(true);
    const int porta = s.bind_to_any_port("127.0.0.1");
    if (porta <= 0) return 1;
    std::thread t([&] { s.listen_after_bind(); });
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string raiz = "http://127.0.0.1:" + std::to_string(porta);
    gravar(pasta / "chave.json", teste::arquivo_chave_google(teste::gerar_chave_teste(), EMAIL, ID_CHAVE, raiz + "/token"));
    gravar(pasta / "token", "bench");
    gravar(pasta / "raiz", raiz);
    gravar(pasta / "pasta", PASTA);
    gravar(pasta / "pronto", "");

    esperar_fim_da_entrada();
    s.stop();
    t.join();
    std::cout << "pastas=" << pastas << " arquivos=" << arquivos << " bytes=" << bytes << " violacoes=0\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string acao = argc == 3 ? argv[1] : "";
    if (acao == "servir") return servir(argv[2]);
    if (acao == "descartar") return descartar(argv[2]);
    std::cerr << "uso: halvora-bench-drive servir|descartar <pasta>\n";
    return 2;
}
