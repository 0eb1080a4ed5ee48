/*
 * Wraps PastaDestino::raiz and copiar in one call that reports every failure, exceptions included,
 * as false.
 */
#include "platform/file_copy.h"

#include <exception>

namespace halvora::plataforma {

bool copiar_arquivo(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    try {
        return PastaDestino::raiz(destino.parent_path()).copiar(origem, destino.filename());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace halvora::plataforma
