#include "backup/compaction.h"

#include <stdexcept>

namespace halvora {

// Placeholder until compaction lands.
std::string compactar_pasta(const std::string&, const Config&) { throw std::logic_error("não implementado"); }

}  // namespace halvora
