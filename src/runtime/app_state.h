#pragma once
// Process-wide values, fixed once during start-up, and the shared process state.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace halvora {

inline const std::string AGENT_NAME = "Halvora Backup Agent";
inline constexpr long long MAX_FILE_SIZE_MB = 100;

extern std::string APPDATA_DIR;
extern std::string EXECUTABLE_PATH;
extern std::string CONFIG_FILE;
extern std::string LOG_FILE;
// Documents, then Desktop, under the user's home folder.
extern std::vector<std::string> PASTAS_PADRAO;
extern bool GDRIVE_DISPONIVEL;

extern std::atomic<bool> rodando;
extern std::mutex backup_lock;
extern std::atomic<bool> conexao_rede_ativa;
// True while a backup run holds backup_lock (readable without taking the lock).
extern std::atomic<bool> backup_em_andamento;

// Sets rodando to false and wakes every thread sleeping in dormir_enquanto_rodando.
void parar_rodando();

// Sleeps up to `limite`, waking at once when parar_rodando is called. Returns rodando.
bool dormir_enquanto_rodando(std::chrono::milliseconds limite);

// Whether this build carries the Google Drive client.
bool gdrive_compilado();

// Computes APPDATA_DIR from the environment (the data folder rule). Does not create it.
void fixar_pasta_dados();

// Fixes EXECUTABLE_PATH, CONFIG_FILE, LOG_FILE and PASTAS_PADRAO from APPDATA_DIR and
// the home folder. Tests call fixar_pasta_dados() and this after setting HOME.
void fixar_valores_processo();

// Joins a folder and a name with the platform's separator.
std::string juntar_caminho(const std::string& pasta, const std::string& nome);

}  // namespace halvora
