#include "backup/zip_writer.h"

#include "backup/cp437.h"
#include "platform/environment.h"
#include "runtime/utf8_path.h"
#include "runtime/utf8_text.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>

namespace halvora {

namespace {

[[noreturn]] void falhar(const std::filesystem::path& onde, const std::string& motivo) {
    throw std::runtime_error(texto(onde) + ": " + motivo);
}

// Years the ZIP date field holds: 1980 plus seven bits.
constexpr int PRIMEIRO_ANO = 1980;
constexpr int ULTIMO_ANO = 2107;

void conferir_data(const std::filesystem::path& arquivo, std::time_t modificacao) {
    const int ano = plataforma::hora_local(modificacao).tm_year + 1900;
    if (ano < PRIMEIRO_ANO) falhar(arquivo, "data de modificação anterior a 1980, que o formato ZIP não comporta");
    if (ano > ULTIMO_ANO) falhar(arquivo, "data de modificação posterior a 2107, que o formato ZIP não comporta");
}

// An archive without entries is only its end record; libzip would write no file at all.
void gravar_arquivo_vazio(const std::filesystem::path& caminho) {
    static const char FIM_DO_DIRETORIO[22] = {'P', 'K', 5, 6};
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(FIM_DO_DIRETORIO, sizeof FIM_DO_DIRETORIO);
    f.close();
    if (!f) falhar(caminho, "não foi possível gravar o arquivo");
}

}  // namespace

EscritorZip::EscritorZip(const std::filesystem::path& arquivo) : caminho_(arquivo) {
    int erro = 0;
    za_ = zip_open(texto(arquivo).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!za_) {
        zip_error_t e;
        zip_error_init_with_code(&e, erro);
        const std::string motivo = zip_error_strerror(&e);
        zip_error_fini(&e);
        falhar(arquivo, motivo);
    }
}

EscritorZip::~EscritorZip() {
    if (za_) zip_discard(za_);
}

std::uint64_t EscritorZip::adicionar(const std::filesystem::path& arquivo, const std::string& nome) {
    zip_error_t erro;
    zip_error_init(&erro);
    zip_source_t* fonte = zip_source_file_create(texto(arquivo).c_str(), 0, 0, &erro);
    if (!fonte) {
        const std::string motivo = zip_error_strerror(&erro);
        zip_error_fini(&erro);
        falhar(arquivo, motivo);
    }
    zip_error_fini(&erro);

    zip_stat_t st;
    zip_stat_init(&st);
    try {
        if (zip_source_stat(fonte, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_MTIME))
            falhar(arquivo, zip_error_strerror(zip_source_error(fonte)));
        conferir_data(arquivo, st.mtime);
    } catch (...) {
        zip_source_free(fonte);
        throw;
    }

    // A Linux name that is not UTF-8 has no Unicode form: its bytes go as they are, without the
    // UTF-8 flag, which libzip would refuse; extracted on Linux they come back unchanged.
    const auto cp437 = para_cp437(nome);
    const bool utf8 = !cp437 && utf8_valido(nome);
    const zip_int64_t indice =
        zip_file_add(za_, cp437 ? cp437->c_str() : nome.c_str(), fonte, utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
    if (indice < 0) {
        zip_source_free(fonte);
        falhar(arquivo, zip_strerror(za_));
    }
    ++entradas_;
    definir_compressao(static_cast<std::uint64_t>(indice));
    return st.size;
}

// The one place that decides how an entry is compressed.
void EscritorZip::definir_compressao(std::uint64_t indice) {
    // Level 6 is deflate's default; libzip reads 0 as 9.
    if (zip_set_file_compression(za_, indice, ZIP_CM_DEFLATE, 6) != 0) falhar(caminho_, zip_strerror(za_));
}

void EscritorZip::fechar() {
    if (entradas_ == 0) {
        zip_discard(za_);
        za_ = nullptr;
        gravar_arquivo_vazio(caminho_);
        return;
    }
    if (zip_close(za_) != 0) falhar(caminho_, zip_strerror(za_));
    za_ = nullptr;
}

}  // namespace halvora
