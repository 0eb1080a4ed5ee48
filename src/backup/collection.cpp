#include "backup/collection.h"

#include <stdexcept>

namespace halvora {

// Placeholder until the collection lands.
ContagemCopia copiar_arquivos(const std::string&, const std::vector<std::string>&, long long) {
    throw std::logic_error("não implementado");
}

}  // namespace halvora
