/*
 * Shared helpers for the fault tests. Tree fingerprints and destination listings come back sorted,
 * so tests can compare them whole and take front() or back() as the oldest or newest entry.
 * Archive checks and extraction run the real unzip through the platform process runner.
 * StatusPostados installs the status hook only while it lives, so it must exist before the run it
 * records. TmpfsPrivado moves the whole process into its own mount namespace, so every later mount
 * by this process stays private to it.
 */
#include "fault_support.h"

#include "platform/process_runner.h"
#include "runtime/app_state.h"
#include "runtime/interface_hooks.h"
#include "support/temp_home.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>

namespace halvora::teste {

namespace fs = std::filesystem;

// Hashes with OpenSSL's one-shot EVP_Digest and writes each byte as two lowercase hex digits, high
// nibble first (0xA7 gives "a7"), so a SHA-256 gives 64 characters.
std::string sha256(const std::string& dados) {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(dados.data(), dados.size(), resumo, &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("EVP_Digest");
    static const char HEX[] = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += HEX[resumo[i] >> 4];
        s += HEX[resumo[i] & 15];
    }
    return s;
}

// Walks with an error_code instead of exceptions. Any error ends the loop and is rethrown after
// it, so a half-read tree never passes as a whole fingerprint.
Impressao impressao_da_arvore(const fs::path& raiz, const fs::path& excluida) {
    Impressao out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(raiz, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relativo = it->path().lexically_relative(raiz).generic_string();
        // The exclusion is compared with the full path. disable_recursion_pending keeps the walk
        // out of that folder, so nothing under it appears either.
        if (!excluida.empty() && it->path() == excluida) {
            it.disable_recursion_pending();
            continue;
        }
        // Links are named, never followed: a loop or a dangling one is a fact of the tree.
        const fs::file_type tipo = it->symlink_status().type();
        // read_symlink records the target text as stored, whether or not that target exists.
        if (tipo == fs::file_type::symlink) out[relativo] = "link:" + fs::read_symlink(it->path()).string();
        else if (tipo == fs::file_type::directory) out[relativo] = "pasta";
        else if (tipo == fs::file_type::regular) out[relativo] = sha256(ler_arquivo(it->path().string()));
        else out[relativo] = "especial";
    }
    if (ec) throw fs::filesystem_error("impressao_da_arvore", raiz, ec);
    return out;
}

// Fills eight bytes per draw and copies only what is left at the end: n = 10 takes two draws,
// copying 8 bytes and then 2. The same seed gives the same bytes.
std::string bytes_aleatorios(size_t n, std::mt19937_64& gerador) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
        const std::uint64_t v = gerador();
        std::memcpy(s.data() + i, &v, std::min<size_t>(8, n - i));
    }
    return s;
}

// Five-minute limit and a 1 GiB output cap (1 << 30). Standard output comes first and standard
// error after it, not interleaved.
Saida rodar(const std::string& programa, const std::vector<std::string>& argumentos) {
    const auto r = plataforma::executar_processo(
        {programa, argumentos, plataforma::DestinoSaida::capturado, std::chrono::minutes(5), std::size_t{1} << 30});
    return {r.status, r.saida + r.erros};
}

bool zip_integro(const std::string& arquivo, std::string* relatorio) {
    // -tqq tests every entry quietly. The exit status alone decides the result, and the text is
    // kept only for the failure message.
    const Saida s = rodar("unzip", {"-tqq", arquivo});
    if (relatorio) *relatorio = s.texto;
    return s.status == 0;
}

void extrair_zip(const std::string& arquivo, const std::string& pasta) {
    fs::create_directories(pasta);
    // -o overwrites without asking, so extracting twice into the same folder does not stop at a
    // prompt.
    const Saida s = rodar("unzip", {"-qq", "-o", arquivo, "-d", pasta});
    if (s.status != 0) throw std::runtime_error("unzip " + arquivo + ": " + s.texto);
}

Config config_local(const std::string& pasta, bool compactar) {
    Config c = config_padrao();
    c["local_ativo"] = 1;
    c["local_pasta"] = pasta;
    c["compactar_ativo"] = compactar ? 1 : 0;
    return c;
}

namespace {

// Run folders and archives live under this one fixed computer folder of the destination.
fs::path pasta_do_computador(const std::string& destino) { return fs::path(destino) / "BACKUP_ESTACAO01"; }

// Accepts exactly the shape of strftime "%Y%m%d_%H%M%S": 15 characters, '_' at index 8, and only
// digits and underscores. Other underscores are not rejected.
bool nome_de_execucao(const std::string& nome) {
    return nome.size() == 15 && nome[8] == '_' &&
           std::all_of(nome.begin(), nome.end(), [](char c) { return c == '_' || (c >= '0' && c <= '9'); });
}

// tipo 0 selects run folders, 1 archives and 2 everything else. A missing computer folder leaves
// the iterator at its end, so the result is empty instead of an error.
std::vector<fs::path> entradas(const std::string& destino, int tipo) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta_do_computador(destino), ec)) {
        const std::string nome = e.path().filename().string();
        const bool execucao = e.is_directory() && nome_de_execucao(nome);
        // 19 is the 15-character stamp plus ".zip".
        const bool zip = e.is_regular_file() && nome.size() == 19 && nome.ends_with(".zip") &&
                         nome_de_execucao(nome.substr(0, 15));
        // Anything that is neither a run folder nor an archive counts as a leftover, including a
        // folder named like an archive.
        if ((tipo == 0 && execucao) || (tipo == 1 && zip) || (tipo == 2 && !execucao && !zip)) out.push_back(e.path());
    }
    // Stamp names sort in time order, so back() is the newest run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<fs::path> pastas_de_execucao(const std::string& destino) { return entradas(destino, 0); }
std::vector<fs::path> arquivos_zip(const std::string& destino) { return entradas(destino, 1); }
std::vector<fs::path> sobras(const std::string& destino) { return entradas(destino, 2); }

void PrintTo(const Contagem& c, std::ostream* os) {
    *os << "{copiados " << c.copiados << ", ignorados " << c.ignorados << ", erros " << c.erros << "}";
}

// regex_match needs the whole line to match. When several lines match, the last one wins; when
// none does, every count stays -1.
Contagem contagem_local(const std::vector<std::string>& linhas) {
    static const std::regex padrao(R"(Local finalizado \| Copiados: (\d+) \| Ignorados: (\d+) \| Erros: (\d+))");
    Contagem c;
    std::smatch m;
    for (const std::string& l : linhas) {
        if (std::regex_match(l, m, padrao)) c = {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3])};
    }
    return c;
}

StatusPostados::StatusPostados() {
    // Texts are appended under the mutex, and textos() copies under the same mutex, so a reader
    // never sees the vector mid-append.
    instalar_gancho_status([this](const std::string& t) {
        const std::lock_guard trava(m_);
        textos_.push_back(t);
    });
}

// Uninstalling here means texts posted after this object dies are no longer recorded.
StatusPostados::~StatusPostados() { instalar_gancho_status(nullptr); }

std::vector<std::string> StatusPostados::textos() const {
    const std::lock_guard trava(m_);
    return textos_;
}

// The flag is checked first. The try_lock then proves nobody holds backup_lock, and the
// unique_lock releases it again on return.
bool guarda_livre() {
    if (backup_em_andamento) return false;
    std::unique_lock guarda(backup_lock, std::try_to_lock);
    return guarda.owns_lock();
}

TmpfsPrivado::TmpfsPrivado(const std::string& pasta, std::uint64_t bytes) : pasta_(pasta) {
    fs::create_directories(pasta);
    const std::string opcoes = "size=" + std::to_string(bytes);
    const char* passo = nullptr;
    // Private first, so that the mount never shows outside this process.
    if (::unshare(CLONE_NEWNS) != 0) passo = "unshare(CLONE_NEWNS)";
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) passo = "mount --make-rprivate /";
    else if (::mount("tmpfs", pasta.c_str(), "tmpfs", 0, opcoes.c_str()) != 0) passo = "mount -t tmpfs";
    if (passo) motivo_ = std::string(passo) + ": " + std::strerror(errno);
}

void TmpfsPrivado::ampliar(std::uint64_t bytes) {
    const std::string opcoes = "size=" + std::to_string(bytes);
    // MS_REMOUNT changes the size limit of the mounted tmpfs in place, so the files already on it
    // stay where they are.
    if (::mount("tmpfs", pasta_.c_str(), "tmpfs", MS_REMOUNT, opcoes.c_str()) != 0)
        throw std::runtime_error("remount: " + std::string(std::strerror(errno)));
}

}  // namespace halvora::teste
