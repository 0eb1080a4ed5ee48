/*
 * Decides when a date line goes into the log. MarcaDeData keeps the day of the previous stamped
 * line, and on its first call falls back to the day the log file was last written, so a restart
 * later on the same day adds no date line.
 */
#include "runtime/log_date_line.h"

#include "platform/environment.h"

#include <chrono>
#include <cstdio>

namespace halvora {

namespace fs = std::filesystem;

namespace {

bool mesmo_dia(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// Gives nothing for a missing, unreadable or empty file; otherwise it turns the file clock into
// system time in whole seconds and takes that moment's local calendar day.
std::optional<std::tm> dia_da_ultima_escrita(const fs::path& arquivo) {
    std::error_code ec;
    const auto tamanho = fs::file_size(arquivo, ec);
    if (ec || tamanho == 0) return std::nullopt;
    const fs::file_time_type quando = fs::last_write_time(arquivo, ec);
    if (ec) return std::nullopt;
    const auto segundos =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(quando));
    return plataforma::hora_local(std::chrono::system_clock::to_time_t(segundos));
}

}  // namespace

std::string formatar_linha_data(const std::tm& dia) {
    char buf[40];
    // The modulos bound each field's digits, so the line always fits in buf.
    std::snprintf(buf, sizeof buf, "===== %02d/%02d/%04d =====", dia.tm_mday % 100, (dia.tm_mon + 1) % 100,
                  (dia.tm_year + 1900) % 10000);
    return buf;
}

std::string MarcaDeData::antes_da_linha(const std::tm& hora, const fs::path& arquivo) {
    const std::optional<std::tm> anterior = ultimo_dia_ ? ultimo_dia_ : dia_da_ultima_escrita(arquivo);
    // The day is kept even when no line is returned, so later calls compare with the previous line
    // and never read the file again.
    ultimo_dia_ = hora;
    if (!anterior || mesmo_dia(*anterior, hora)) return {};
    return formatar_linha_data(hora);
}

}  // namespace halvora
