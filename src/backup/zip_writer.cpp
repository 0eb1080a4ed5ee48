#include "backup/zip_writer.h"

#include "backup/cp437.h"
#include "backup/zip_records.h"
#include "platform/environment.h"
#include "platform/file_copy.h"
#include "runtime/utf8_path.h"
#include "runtime/utf8_text.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace halvora {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void falhar(const fs::path& onde, const std::string& motivo) {
    throw std::runtime_error(texto(onde) + ": " + motivo);
}

// Years the ZIP date field holds: 1980 plus seven bits.
constexpr int PRIMEIRO_ANO = 1980;
constexpr int ULTIMO_ANO = 2107;
constexpr unsigned MAXIMO_TRABALHADORES = 8;
// The Unicode field and a ZIP64 one must fit in the 16-bit extra length.
constexpr std::size_t LIMITE_NOME_UNICODE = 0xFFFF - 9 - 20;

std::tm data_da_entrada(const fs::path& arquivo, fs::file_time_type modificacao) {
    const auto segundos = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(modificacao));
    const std::tm t = plataforma::hora_local(std::chrono::system_clock::to_time_t(segundos));
    const int ano = t.tm_year + 1900;
    if (ano < PRIMEIRO_ANO) falhar(arquivo, "data de modificação anterior a 1980, que o formato ZIP não comporta");
    if (ano > ULTIMO_ANO) falhar(arquivo, "data de modificação posterior a 2107, que o formato ZIP não comporta");
    return t;
}

// Whether deflate's output for `n` bytes could pass the classic 32-bit fields: stored blocks
// and the flushes between pieces add far less than this margin.
bool pode_precisar_de_zip64(std::uint64_t n) { return n + n / 128 + (std::uint64_t{1} << 20) >= MAXIMO_32; }

// Unix type and permission bits above, the DOS read-only bit below, as Info-ZIP writes them.
std::uint32_t atributos_externos(fs::perms p) {
    constexpr std::uint32_t ARQUIVO_COMUM = 0100000;
    const auto bits = static_cast<std::uint32_t>(p & fs::perms::mask) & 07777;
    const bool somente_leitura = (p & fs::perms::owner_write) == fs::perms::none;
    return ((ARQUIVO_COMUM | bits) << 16) | (somente_leitura ? 0x01 : 0x00);
}

// The process that writes the temporary "<name>.zip.<process>.tmp", or nothing for any
// other name.
std::optional<long> processo_do_temporario(const std::string& nome) {
    if (!nome.ends_with(".tmp")) return std::nullopt;
    const std::string base = nome.substr(0, nome.size() - 4);
    const size_t ponto = base.rfind('.');
    if (ponto == std::string::npos || !base.substr(0, ponto).ends_with(".zip")) return std::nullopt;
    const std::string pid = base.substr(ponto + 1);
    const auto digito = [](char c) { return c >= '0' && c <= '9'; };
    if (pid.empty() || pid.size() > 9 || !std::all_of(pid.begin(), pid.end(), digito)) return std::nullopt;
    return std::stol(pid);
}

// A compaction ended on its way (a shutdown, a kill) leaves its temporary behind, up to a
// whole archive's size. The next archive written in the folder removes those whose process
// is gone and that nothing has written to for an hour: on a share, a computer of the same
// name may be writing one right now.
void remover_temporarios_abandonados(const fs::path& pasta) {
    const auto limite = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) {
        const auto pid = processo_do_temporario(texto(e.path().filename()));
        std::error_code e2;
        if (pid && !plataforma::processo_vivo(*pid) && e.is_regular_file(e2) && e.last_write_time(e2) < limite && !e2)
            fs::remove(e.path(), e2);
    }
}

}  // namespace

struct EscritorZip::Entrada {
    CabecalhoZip cabecalho;
    std::uint32_t atributos = 0;
    std::uint64_t deslocamento = 0;
    bool iniciada = false;
    // The local header went out before the data and is written again once the sizes are known.
    bool reescrever = false;
};

EscritorZip::EscritorZip(const fs::path& arquivo) : caminho_(arquivo) {
    remover_temporarios_abandonados(arquivo.has_parent_path() ? arquivo.parent_path() : fs::path("."));
    // <archive>.<process>.tmp: two agents writing the same archive never share a temporary.
    temporario_ = arquivo;
    temporario_ += ".";
    temporario_ += std::to_string(plataforma::id_processo());
    temporario_ += ".tmp";
    try {
        saida_ = std::make_unique<plataforma::ArquivoNovo>(temporario_);
    } catch (const std::system_error& e) {
        falhar(arquivo, e.code().message());
    }
}

EscritorZip::~EscritorZip() {
    if (!fechado_) descartar();
}

void EscritorZip::descartar() noexcept {
    deflate_.reset();
    saida_.reset();
    std::error_code ec;
    fs::remove(temporario_, ec);
}

std::uint64_t EscritorZip::adicionar(const fs::path& arquivo, const std::string& nome) {
    if (falha_) throw std::runtime_error(*falha_);
    // Nothing at a file's name is followed: a link planted in a shared destination could
    // otherwise bring someone else's file into the archive.
    if (!plataforma::arquivo_comum_sem_link(arquivo)) falhar(arquivo, "não é um arquivo comum");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(arquivo, ec);
    if (ec) falhar(arquivo, ec.message());
    const fs::file_time_type modificacao = fs::last_write_time(arquivo, ec);
    if (ec) falhar(arquivo, ec.message());
    const std::uint64_t tamanho = fs::file_size(arquivo, ec);
    if (ec) falhar(arquivo, ec.message());
    const std::tm data = data_da_entrada(arquivo, modificacao);

    Entrada e;
    // A Linux name that is not UTF-8 has no Unicode form: its bytes go as they are, without the
    // UTF-8 flag; extracted on Linux they come back unchanged.
    const auto cp437 = para_cp437(nome);
    e.cabecalho.nome = cp437 ? *cp437 : nome;
    e.cabecalho.nome_utf8 = !cp437 && utf8_valido(nome);
    if (e.cabecalho.nome.size() > 0xFFFF) falhar(arquivo, "nome longo demais para o formato ZIP");
    // Readers that ignore bit 11 clear (unzip, 7-Zip on Linux and macOS) would take the bytes
    // for their own code page; the field gives them the real name. ASCII reads the same either way.
    const bool ascii = std::all_of(nome.begin(), nome.end(), [](char ch) { return (ch & 0x80) == 0; });
    if (cp437 && !ascii && nome.size() <= LIMITE_NOME_UNICODE) e.cabecalho.nome_unicode = nome;
    e.cabecalho.data_dos = data_dos(data);
    e.cabecalho.hora_dos = hora_dos(data);
    e.cabecalho.original = tamanho;
    e.cabecalho.zip64 = pode_precisar_de_zip64(tamanho);
    e.atributos = atributos_externos(status.permissions());

    if (!deflate_) {
        const unsigned nucleos = std::thread::hardware_concurrency();
        deflate_ = std::make_unique<DeflateParalelo>(std::clamp(nucleos, 1u, MAXIMO_TRABALHADORES));
    }
    na_fila_.push_back(std::move(e));
    deflate_->adicionar(arquivo, tamanho);
    while (deflate_->cheio() && !falha_) receber(true);
    receber(false);
    if (falha_) throw std::runtime_error(*falha_);
    return tamanho;
}

// Writes the pieces that are ready, first waiting for one when `esperar`.
void EscritorZip::receber(bool esperar) {
    while (!falha_ && !deflate_->vazio() && (esperar || deflate_->pronto())) {
        gravar_pedaco(deflate_->proximo());
        esperar = false;
    }
}

void EscritorZip::gravar_pedaco(PedacoDeflate p) {
    if (!p.erro.empty()) {
        falha_ = p.erro;
        return;
    }
    Entrada& e = na_fila_.front();
    CabecalhoZip& c = e.cabecalho;
    if (!e.iniciada) {
        e.iniciada = true;
        e.deslocamento = posicao_;
        e.reescrever = !p.ultimo;
        c.crc = p.crc;
        c.comprimido = p.tamanho;
        // Final for a file of one piece; a longer file's header is written again at its end.
        const std::string local = registro_local(c);
        gravar(local.data(), local.size());
    } else {
        c.crc = juntar_crc(c.crc, p.crc, p.original);
        c.comprimido += p.tamanho;
    }
    gravar(p.dados.get(), p.tamanho);
    if (!p.ultimo) return;

    if (!c.zip64 && c.comprimido >= MAXIMO_32) {
        falha_ = texto(caminho_) + ": entrada maior que o previsto para o seu cabeçalho";
        return;
    }
    if (e.reescrever) {
        const std::string local = registro_local(c);
        posicionar(e.deslocamento);
        gravar(local.data(), local.size());
        posicao_ = e.deslocamento + c.comprimido + local.size();
        posicionar(posicao_);
    }
    diretorio_ += registro_central(c, e.atributos, e.deslocamento);
    ++inteiras_;
    fim_das_inteiras_ = posicao_;
    na_fila_.pop_front();
}

void EscritorZip::falha_de_gravacao(const std::error_code& ec) {
    escrita_falhou_ = true;
    const std::string texto_falha = texto(caminho_) + ": erro de gravação: " + ec.message();
    if (!falha_) falha_ = texto_falha;
    throw std::runtime_error(texto_falha);
}

void EscritorZip::gravar(const void* dados, std::size_t n) {
    if (const std::error_code ec = saida_->gravar(dados, n)) falha_de_gravacao(ec);
    posicao_ += n;
}

void EscritorZip::posicionar(std::uint64_t posicao) {
    if (const std::error_code ec = saida_->posicionar(posicao)) falha_de_gravacao(ec);
}

void EscritorZip::fechar(bool completo) {
    try {
        while (deflate_ && !falha_ && !deflate_->vazio()) receber(true);
    } catch (const std::exception&) {
        // A write that failed is in falha_; the archive is closed below as far as it can be.
    }
    deflate_.reset();
    try {
        finalizar(completo && !falha_);
    } catch (const std::exception& e) {
        descartar();
        fechado_ = true;
        throw std::runtime_error(falha_ ? *falha_ : e.what());
    }
    fechado_ = true;
    if (falha_) throw std::runtime_error(*falha_);
}

// The central directory after the last whole entry, cutting off a part-written one.
void EscritorZip::finalizar(bool completo) {
    // A destination that refused a write (full, gone) gets no archive at all: what made it
    // refuse may well refuse the central directory too, half-written.
    if (escrita_falhou_) throw std::runtime_error(*falha_);
    const bool cortar = posicao_ != fim_das_inteiras_;
    if (cortar) {
        posicionar(fim_das_inteiras_);
        posicao_ = fim_das_inteiras_;
    }
    const std::string fim = fim_do_diretorio(inteiras_, diretorio_.size(), fim_das_inteiras_);
    gravar(diretorio_.data(), diretorio_.size());
    gravar(fim.data(), fim.size());
    if (cortar) {
        if (const std::error_code ec = saida_->cortar(posicao_)) falha_de_gravacao(ec);
    }
    if (const std::error_code ec = saida_->fechar()) falha_de_gravacao(ec);
    saida_.reset();
    std::error_code ec;
    if (completo) {
        fs::rename(temporario_, caminho_, ec);
    } else {
        // A partial archive never takes the place of one already there: two agents on one
        // share, one of whose compactions failed, must leave the complete archive.
        try {
            if (!plataforma::renomear_sem_substituir(temporario_, caminho_)) fs::remove(temporario_, ec);
        } catch (const std::system_error& e) {
            ec = e.code();
        }
    }
    if (ec) falhar(caminho_, ec.message());
}

}  // namespace halvora
