#pragma once
// Log lines carry only the time of day; a line with the date goes into the log file before
// the first line of each new day, so that a file kept over several days reads back right.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace halvora {

// "===== DD/MM/YYYY ====="
std::string formatar_linha_data(const std::tm& dia);

class MarcaDeData {
public:
    // The date line to write before a line stamped `hora`, or empty. The first call compares
    // with the day `arquivo` was last written (a missing or empty file needs none); later
    // calls with the day of the previous line.
    std::string antes_da_linha(const std::tm& hora, const std::filesystem::path& arquivo);

private:
    std::optional<std::tm> ultimo_dia_;
};

}  // namespace halvora
