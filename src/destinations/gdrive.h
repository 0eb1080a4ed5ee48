#pragma once
// Google Drive API v3 as a service account, limited to the drive.file scope.
#include "runtime/config_store.h"

#include <memory>
#include <optional>
#include <string>

namespace halvora {

// An authenticated Drive client for one call; never cached or shared between threads.
class ServicoDrive;
struct ServicoDriveDeleter {
    void operator()(ServicoDrive* s) const;
};
using ServicoDrivePtr = std::unique_ptr<ServicoDrive, ServicoDriveDeleter>;

// Nothing when no service can be built (the reason is logged).
ServicoDrivePtr obter_servico_gdrive(const Config& cfg);

// The new folder's id, or nothing on failure.
std::optional<std::string> criar_pasta_no_drive(ServicoDrive& service, const std::string& parent_id,
                                                const std::string& nome);

// files.get of the folder with fields "id, name": true when it was answered. Logs nothing.
bool consultar_pasta_no_drive(ServicoDrive& service, const std::string& folder_id);

// Uploads an archive (a path ending in .zip) as one file, or any other path as a new Drive
// sub-folder holding every file of its tree. Logs every outcome; throws std::runtime_error
// only for a folder id or key path that is set but not text, which ends the run. True when
// everything was uploaded (or the upload is off); false when anything failed.
bool enviar_pasta_para_gdrive(const std::string& caminho_local, const Config& cfg);

}  // namespace halvora
