#pragma once
// How a backup run ended, so that the status line, the tray notification and the state file
// tell the truth: a run in which anything failed never shows as a plain success.
#include <ctime>
#include <string>
#include <vector>

namespace halvora {

struct ContagemCopia;

// Outcome codes kept in the state file.
inline constexpr char SUCESSO[] = "sucesso";
inline constexpr char COM_ERROS[] = "com_erros";
inline constexpr char FALHA[] = "falha";              // fatal error: the run stopped early
inline constexpr char SEM_DESTINO[] = "sem_destino";  // neither the share nor the local folder on
inline constexpr char EM_ANDAMENTO[] = "em_andamento";  // written at the start, replaced at the end

// A destination (share or local folder) succeeded when its collection returned with no copy
// error and, with compaction on, the compaction returned an archive. Its connection (share)
// must have worked before the collection ran at all.
bool destino_concluido(const ContagemCopia& c, bool compactar, const std::string& arquivo_zip);

class ResultadoExecucao {
public:
    // The share or the local folder is on for this run.
    void destino_ativo() { algum_destino_ = true; }
    // Records a failure in a few words ("Pasta de Rede (conexão)"), shown in the notification.
    void falhou(const std::string& o_que) { falhas_.push_back(o_que); }
    // A failure that ended the run early; {e} is its own text.
    void fatal(const std::string& e);

    // Records the destination's failure when destino_concluido says it did not succeed.
    bool avaliar_destino(const std::string& nome, const ContagemCopia& c, bool compactar,
                         const std::string& arquivo_zip);

    // One of SUCESSO, COM_ERROS, FALHA, SEM_DESTINO.
    const char* codigo() const;
    // The status line's closing text.
    std::string texto_status() const;
    // The tray notification for a run started at `inicio`; empty for a run that succeeded.
    std::string texto_aviso(const std::tm& inicio) const;

private:
    bool algum_destino_ = false;
    bool fatal_ = false;
    std::vector<std::string> falhas_;
};

// The state file's form of a local time: "YYYY-MM-DD HH:MM:SS".
std::string carimbo_estado(const std::tm& t);

}  // namespace halvora
