#include "destinations/gdrive.h"

#include <stdexcept>

namespace halvora {

// Placeholders until the Drive client lands.
class ServicoDrive {};
void ServicoDriveDeleter::operator()(ServicoDrive* s) const { delete s; }
ServicoDrivePtr obter_servico_gdrive(const Config&) { return nullptr; }
std::optional<std::string> criar_pasta_no_drive(ServicoDrive&, const std::string&, const std::string&) {
    return std::nullopt;
}
bool consultar_pasta_no_drive(ServicoDrive&, const std::string&) { return false; }
void enviar_pasta_para_gdrive(const std::string&, const Config&) { throw std::logic_error("não implementado"); }

}  // namespace halvora
