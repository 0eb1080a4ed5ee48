/*
 * Reads a written archive back without relying on the writer. A hand-written parser walks the
 * classic central directory, libzip fetches one entry's content, and a shell runner lets tests
 * call outside tools. data_hora_dos computes the DOS fields that a test expects for a given
 * moment.
 */
#include "zip_inspection.h"

#include "support/temp_home.h"

#include <zip.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <sys/wait.h>

namespace halvora::teste {

namespace {

// Reads 1 to 4 bytes little-endian, starting from the highest byte, so the bytes 50 4B 01 02 give
// 0x02014B50. It throws instead of reading past the end.
std::uint32_t le(const std::string& s, size_t pos, int bytes) {
    if (pos + static_cast<size_t>(bytes) > s.size()) throw std::runtime_error("arquivo ZIP truncado");
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

std::vector<EntradaCentral> ler_diretorio_central(const std::string& arquivo) {
    const std::string z = ler_arquivo(arquivo);
    // Takes the last end-record signature in the file, whose entry count sits at offset 10 and
    // directory start at offset 16.
    const size_t fim = z.rfind(std::string("PK\x05\x06", 4));
    if (fim == std::string::npos) throw std::runtime_error("sem registro final: " + arquivo);
    const std::uint32_t total = le(z, fim + 10, 2);
    size_t pos = le(z, fim + 16, 4);
    std::vector<EntradaCentral> out;
    for (std::uint32_t i = 0; i < total; ++i) {
        if (le(z, pos, 4) != 0x02014b50) throw std::runtime_error("entrada central inválida");
        EntradaCentral e;
        e.flags = static_cast<std::uint16_t>(le(z, pos + 8, 2));
        e.metodo = static_cast<std::uint16_t>(le(z, pos + 10, 2));
        e.hora_dos = static_cast<std::uint16_t>(le(z, pos + 12, 2));
        e.data_dos = static_cast<std::uint16_t>(le(z, pos + 14, 2));
        // Offset 24 holds the uncompressed size, and ZIP64 placeholder values are kept as stored.
        e.tamanho = le(z, pos + 24, 4);
        const size_t nome = le(z, pos + 28, 2), extra = le(z, pos + 30, 2), comentario = le(z, pos + 32, 2);
        e.nome = z.substr(pos + 46, nome);
        out.push_back(e);
        // Each header is 46 fixed bytes, followed by the name, the extra field and the comment.
        pos += 46 + nome + extra + comentario;
    }
    return out;
}

std::pair<std::uint16_t, std::uint16_t> data_hora_dos(std::int64_t segundos) {
    const std::time_t t = static_cast<std::time_t>(segundos);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The year since 1980 goes in bits 9 to 15, so 8 March 2025 gives (45<<9)|(3<<5)|8 = 23144.
    // Seconds are halved, so 14:30:05 gives (14<<11)|(30<<5)|2 = 29634.
    const auto data = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const auto hora = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return {data, hora};
}

std::string conteudo_da_entrada(const std::string& arquivo, const std::string& nome_utf8) {
    int erro = 0;
    zip_t* za = zip_open(arquivo.c_str(), ZIP_RDONLY, &erro);
    if (!za) throw std::runtime_error("zip_open: " + arquivo);
    zip_stat_t st;
    zip_file_t* f = nullptr;
    std::string out;
    if (zip_stat(za, nome_utf8.c_str(), ZIP_FL_ENC_GUESS, &st) == 0 &&
        (f = zip_fopen(za, nome_utf8.c_str(), ZIP_FL_ENC_GUESS)) != nullptr) {
        out.resize(st.size);
        const zip_int64_t n = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        // A short read or a missing entry returns marker text instead of throwing, so a failed
        // comparison still shows readable output.
        if (n != static_cast<zip_int64_t>(st.size)) out = "<leitura incompleta>";
    } else {
        out = "<entrada ausente>";
    }
    zip_discard(za);
    return out;
}

std::pair<int, std::string> executar(const std::string& comando) {
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("popen: " + comando);
    std::string saida;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) saida.append(buf, n);
    const int status = ::pclose(p);
    // A command that did not exit normally reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, saida};
}

}  // namespace halvora::teste
