#pragma once
#include <ctime>
#include <string>

namespace halvora {

// One message, one time-stamped line on standard output, in the log view and in LOG_FILE.
// Never fails to its caller; any thread.
void log(const std::string& msg);

// "[HH:MM:SS] msg"
std::string formatar_linha_log(const std::tm& hora, const std::string& msg);

}  // namespace halvora
