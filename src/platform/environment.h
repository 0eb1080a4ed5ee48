#pragma once
// Process environment and profile: the few values the agent takes from the OS.
#include <ctime>
#include <optional>
#include <string>

namespace halvora::plataforma {

// Line end of the log and settings files.
extern const char* const FIM_DE_LINHA;

// An environment variable as UTF-8, or nothing when it is not set.
std::optional<std::string> variavel(const char* nome);

// The user's home folder.
std::string pasta_inicial();

// The data folder: "<APPDATA>\<nome>" (else under the home folder) on Windows,
// "~/.<nome>" elsewhere.
std::string pasta_dados(const std::string& nome);

// Full path of the running executable; empty when the OS cannot tell.
std::string caminho_executavel();

// Whether a desktop session is there for the interface to draw on.
bool tem_tela();

// Whether a process with this id is alive (used to tell stale temporary files).
bool processo_vivo(long pid);

long id_processo();

// Local calendar time of a moment.
std::tm hora_local(std::time_t t);

}  // namespace halvora::plataforma
