#pragma once
// Google's token endpoint and the three Drive v3 requests the agent makes, served on
// 127.0.0.1 at a random port inside the test process. It is strict: a request that differs
// in any way from what the agent must send is refused with HTTP 400 and noted as a violation.
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvora::teste {

// How the server answers a request it was told to fail, instead of doing it.
enum class Falha {
    http403,          // Google's storageQuotaExceeded error body
    http500,          // a plain-text body, no details
    sem_id,           // 200 with a JSON object lacking "id"
    nao_json,         // 200 with a body that is not JSON
    conexao_fechada,  // headers promise a body, then the connection closes
};

struct ItemDrive {
    std::string id;
    nlohmann::ordered_json metadados;  // as received
    std::string conteudo;              // uploads only
    bool pasta = false;
};

struct PedidoVisto {
    std::string metodo;
    std::string caminho;
    std::map<std::string, std::string> consulta;
    int porta_cliente = 0;  // tells which connection carried it
};

class FakeDrive {
public:
    // JWTs must be signed by the key whose public half is given, issued by `email` and,
    // when `key_id` is not empty, name it as "kid".
    FakeDrive(const std::string& chave_publica_pem, const std::string& email, const std::string& key_id);
    ~FakeDrive();
    FakeDrive(const FakeDrive&) = delete;
    FakeDrive& operator=(const FakeDrive&) = delete;

    std::string raiz() const;       // "http://127.0.0.1:<port>"
    std::string token_uri() const;  // raiz() + "/token"

    // A folder that exists before the test, to upload into.
    void criar_pasta(const std::string& id, const std::string& nome);
    // Fails the create or upload whose metadata "name" is this, or the look-up of this id.
    void falhar(const std::string& nome_ou_id, Falha falha);
    // The "expires_in" of the tokens issued from now on.
    void validade_token(int segundos);
    // Stops listening: later requests cannot connect.
    void parar();

    // Items created by requests, in order (not those of criar_pasta).
    std::vector<ItemDrive> itens() const;
    std::vector<PedidoVisto> pedidos() const;
    std::vector<std::string> violacoes() const;
    std::vector<std::string> tokens_emitidos() const;

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

}  // namespace halvora::teste
