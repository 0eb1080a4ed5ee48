#pragma once
// What the agent keeps is its user's alone: the data folder, the log, the backups.
#include <string>

namespace halvora::plataforma {

// From now on, what the process creates gets no rights for group and others (umask 077).
// On Windows the profile's own permissions already keep it private: nothing to do.
void restringir_novos_arquivos();

// An existing folder becomes 0700 and a file 0600 (the owner's rights, nothing for the
// others); a missing one is left alone. Nothing on Windows.
void tornar_privado(const std::string& caminho);

}  // namespace halvora::plataforma
