/*
 * On Windows both calls do nothing, whatever path they get.
 */
#include "platform/private_files.h"

namespace halvora::plataforma {

void restringir_novos_arquivos() {}

void tornar_privado(const std::string&) {}

}  // namespace halvora::plataforma
