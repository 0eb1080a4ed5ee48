/*
 * Builds the failure texts the platform runners throw; each quotes the program and never its
 * arguments.
 */
#include "platform/process_runner.h"

namespace halvora::plataforma {

std::string texto_falha_inicio(const std::string& programa, const std::string& causa) {
    return "não foi possível iniciar \"" + programa + "\": " + causa;
}

std::string texto_limite_excedido(const std::string& programa, std::chrono::milliseconds limite) {
    const long long ms = limite.count();
    // Whole seconds print as seconds: 30000 ms gives "30 s", while 1500 ms stays "1500 ms".
    const std::string duracao = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return "\"" + programa + "\" não terminou em " + duracao + " e foi encerrado";
}

std::string texto_saida_excedida(const std::string& programa, std::size_t limite) {
    const std::size_t mib = std::size_t{1} << 20;
    // A multiple of 1048576 prints in MiB (the default limit gives "1 MiB"); 1000 gives "1000
    // bytes".
    const std::string tamanho =
        limite % mib == 0 ? std::to_string(limite / mib) + " MiB" : std::to_string(limite) + " bytes";
    return "\"" + programa + "\" escreveu mais de " + tamanho + " e foi encerrado";
}

}  // namespace halvora::plataforma
