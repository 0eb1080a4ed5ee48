#pragma once
// The command line CreateProcess wants, built so that the C runtime of the child (and
// CommandLineToArgvW) splits it back into exactly these arguments. Plain text work, built
// on every system so that it is tested where the tests run.
#include <string>
#include <vector>

namespace halvora::plataforma {

std::string linha_de_comando_windows(const std::vector<std::string>& argumentos);

}  // namespace halvora::plataforma
