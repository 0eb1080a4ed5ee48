#pragma once
// The settings file: defaults, load with merge, whole-record save.
#include <nlohmann/json.hpp>

#include <string>

namespace halvora {

// Keys keep their insertion order, which is the order they are written in.
using Config = nlohmann::ordered_json;

// The 34 keys with their defaults, in their fixed order.
Config config_padrao();

// The settings file merged over the defaults; the defaults alone when the file is missing,
// unreadable or not a JSON object. Never fails; logs only a damaged file (once) and a stored
// password that cannot be turned back (once per key and value).
Config carregar_config();

// Writes the whole record (passwords protected, whatever their JSON type) and logs the
// outcome; a damaged file is first kept aside. Never fails.
void salvar_config(const Config& cfg);

// The file's text for a record, before passwords are protected and line ends adapted.
std::string texto_config(const Config& cfg);

// Whether a flag value counts as on: anything but 0, false, an empty text or null.
bool flag_ligada(const Config& valor);

// Whether a flag that must equal 1 does (a JSON true compares equal to 1 as well).
bool igual_a_um(const Config& valor);

// A text value, or the empty text for anything that is not a string.
std::string texto_ou_vazio(const Config& cfg, const char* chave);

}  // namespace halvora
