#pragma once
// Reading the settings file, which a hand edit, another program or a failing disk may have
// spoiled: every read is bounded in size and nesting, and a damaged file is reported once and
// kept aside before a save replaces it.
#include "runtime/config_store.h"

#include <cstddef>
#include <optional>
#include <string>

namespace halvora {

// No real settings file comes near these; a larger or deeper one counts as damaged.
inline constexpr std::size_t LIMITE_ARQUIVO_CONFIG = 1024 * 1024;
// Also the nesting limit of the Drive replies and of the key file.
inline constexpr int LIMITE_NIVEIS_JSON = 32;

// The file's JSON object, or nothing when the file is missing or damaged. A damaged file
// (unreadable, not UTF-8 JSON, not an object, too large or too deep) is logged with its reason
// the first time this process sees it in that state. Never throws.
std::optional<Config> ler_arquivo_config();

// Before a save: a damaged regular file at CONFIG_FILE is renamed to
// "config_backup.json.danificado" (".danificado.1", ".2"... when taken) and logged, so the
// save never destroys what the user had. Never throws.
void guardar_config_danificada();

// Deepest nesting of lists and objects in a JSON text (strings skipped); valid or not.
int profundidade_json(const std::string& texto);

// The JSON value of a text from outside, or a discarded value when the text is not JSON or is
// nested deeper than `limite` (such a value is never built). Never throws.
Config json_limitado(const std::string& texto, int limite = LIMITE_NIVEIS_JSON);

}  // namespace halvora
