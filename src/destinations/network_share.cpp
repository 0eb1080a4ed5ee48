#include "destinations/network_share.h"

#include <stdexcept>

namespace halvora {

// Placeholders until the share connection lands.
bool conectar_rede() { throw std::logic_error("não implementado"); }
void desconectar_rede() {}
bool testar_conexao_rede() { return false; }

}  // namespace halvora
