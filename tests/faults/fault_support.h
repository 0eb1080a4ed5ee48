#pragma once
// What the fault cases share: fingerprints of whole trees, archive checks through the real
// `unzip`, the settings of a local backup, and a small private tmpfs to fill up.
#include "runtime/config_store.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace halvora::teste {

// Relative path (forward slashes) -> SHA-256 of the content, "link:<target>" for a link,
// "pasta" for a folder, "especial" for anything else (a FIFO, say). `excluida` (a path under
// `raiz`) is left out with everything in it.
using Impressao = std::map<std::string, std::string>;
Impressao impressao_da_arvore(const std::filesystem::path& raiz, const std::filesystem::path& excluida = {});

std::string sha256(const std::string& dados);
std::string bytes_aleatorios(size_t n, std::mt19937_64& gerador);

// A program run with an argument vector; standard output and error together.
struct Saida {
    int status = -1;
    std::string texto;
};
Saida rodar(const std::string& programa, const std::vector<std::string>& argumentos);

// `unzip -t` on the archive: true when every entry tests OK.
bool zip_integro(const std::string& arquivo, std::string* relatorio = nullptr);
// Extracts the archive into `pasta` (created) with the real `unzip`.
void extrair_zip(const std::string& arquivo, const std::string& pasta);

// The default record with the local destination on at `pasta` and the given compaction.
Config config_local(const std::string& pasta, bool compactar);

// The run folders (folders named by a time stamp) and the archives under BACKUP_<computer>.
std::vector<std::filesystem::path> pastas_de_execucao(const std::string& destino);
std::vector<std::filesystem::path> arquivos_zip(const std::string& destino);
// Any other entry there: a temporary file left by a write, say.
std::vector<std::filesystem::path> sobras(const std::string& destino);

// The counts of the local collection's line; -1 each when the line is missing.
struct Contagem {
    long long copiados = -1, ignorados = -1, erros = -1;
    bool operator==(const Contagem&) const = default;
};
void PrintTo(const Contagem& c, std::ostream* os);
Contagem contagem_local(const std::vector<std::string>& linhas);

// Records the status texts posted by runs.
class StatusPostados {
public:
    StatusPostados();
    ~StatusPostados();
    std::vector<std::string> textos() const;

private:
    mutable std::mutex m_;
    std::vector<std::string> textos_;
};

inline const std::string STATUS_OCIOSO = "Status: \u2705 Ocioso (Backup Conclu\u00EDdo)";
inline const std::string STATUS_COM_ERROS = "Status: \u26A0\uFE0F Ocioso (Backup com erros - veja o log)";
inline const std::string LINHA_TOTAIS = "Backup(s) finalizado(s) | ";

// The run guard is free and no run is marked as in progress.
bool guarda_livre();

// A tmpfs of `bytes` mounted on `pasta` in a mount namespace private to this process, so it
// vanishes with the process. Needs the right to mount; without it `motivo()` says why.
class TmpfsPrivado {
public:
    TmpfsPrivado(const std::string& pasta, std::uint64_t bytes);
    bool montado() const { return motivo_.empty(); }
    const std::string& motivo() const { return motivo_; }
    // More room, as when the user frees space on the destination.
    void ampliar(std::uint64_t bytes);

private:
    std::string pasta_;
    std::string motivo_;
};

}  // namespace halvora::teste
