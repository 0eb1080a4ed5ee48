/*
 * Controls the fake net program through the environment and two files in the test's home. The
 * constructor replaces PATH with the fake's folder and names the record and answers files in
 * variables that children inherit. responder writes one answer per line, and chamadas parses the
 * record file, where each call is one JSON line, into its pid, arguments and raw line. netos reads
 * the ids listed in a sibling ".netos" file, and esquecer deletes both record files.
 */
#include "support/fake_net_control.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <sstream>

namespace halvora::teste {

NetFalso::NetFalso(const TempHome& home)
    : registro_(home.caminho("net-registro.jsonl")), respostas_(home.caminho("net-respostas.txt")) {
    // PATH is replaced, not extended: from here on, only programs in the fake's folder are found
    // by bare name.
    setenv("PATH", pasta().c_str(), 1);
    setenv("NET_FALSO_REGISTRO", registro_.c_str(), 1);
    setenv("NET_FALSO_RESPOSTAS", respostas_.c_str(), 1);
}

void NetFalso::responder(const std::vector<std::string>& respostas) const {
    std::string texto;
    for (const std::string& r : respostas) texto += r + "\n";
    escrever_arquivo(respostas_, texto);
}

void NetFalso::esquecer() const {
    std::filesystem::remove(registro_);
    std::filesystem::remove(registro_ + ".netos");
}

std::vector<ChamadaNet> NetFalso::chamadas() const {
    std::vector<ChamadaNet> out;
    std::istringstream in(ler_arquivo(registro_));
    std::string linha;
    while (std::getline(in, linha)) {
        // parse throws on any line that is not a whole JSON object, so a record read while the
        // fake is still writing can end the test.
        const auto j = nlohmann::json::parse(linha);
        out.push_back({j.at("pid").get<long>(), j.at("args").get<std::vector<std::string>>(), linha + "\n"});
    }
    return out;
}

std::vector<std::vector<std::string>> NetFalso::argumentos() const {
    std::vector<std::vector<std::string>> out;
    for (const ChamadaNet& c : chamadas()) out.push_back(c.args);
    return out;
}

std::string NetFalso::programa() { return HALVORA_FAKE_NET; }

std::string NetFalso::pasta() { return std::filesystem::path(HALVORA_FAKE_NET).parent_path().string(); }

std::vector<long> NetFalso::netos() const {
    std::vector<long> ids;
    std::istringstream in(ler_arquivo(registro_ + ".netos"));
    // Reading stops at the first token that is not a number, and a missing file gives an empty
    // list.
    for (long id; in >> id;) ids.push_back(id);
    return ids;
}

// Signal 0 only checks that the pid exists. ESRCH means no such process, so a zombie that is not
// yet reaped, or a pid that kill refuses with EPERM, counts as not gone.
bool processo_sumiu(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

}  // namespace halvora::teste
