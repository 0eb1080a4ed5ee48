#pragma once
// Appending to a file that someone may have replaced by a FIFO, a device or a folder: the
// open never waits, and only a regular file is written (created owner-only when missing).
#include <string>

namespace halvora::plataforma {

// Appends `dados` whole; false (nothing written) when the file cannot be opened or is not
// a regular file.
bool anexar_arquivo_comum(const std::string& caminho, const std::string& dados);

}  // namespace halvora::plataforma
