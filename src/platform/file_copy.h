#pragma once
// Copying one file for a backup: content, modification time and permission/attribute bits.
#include <filesystem>

namespace halvora::plataforma {

// Copies the regular file `origem` to `destino`, replacing a file already there (read-only
// included). The copy streams, keeps the modification time (to the nanosecond where the file
// system does) and the permission bits (the attributes on Windows, read-only included).
// Returns false on any failure.
bool copiar_arquivo(const std::filesystem::path& origem, const std::filesystem::path& destino);

}  // namespace halvora::plataforma
