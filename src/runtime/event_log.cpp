#include "runtime/event_log.h"

#include "platform/append_file.h"
#include "platform/environment.h"
#include "runtime/app_state.h"
#include "runtime/interface_hooks.h"
#include "runtime/log_date_line.h"
#include "runtime/utf8_path.h"
#include "runtime/utf8_text.h"

#include <cstdio>
#include <mutex>

namespace halvora {

std::string formatar_linha_log(const std::tm& hora, const std::string& msg) {
    char carimbo[16];
    std::snprintf(carimbo, sizeof carimbo, "[%02d:%02d:%02d] ", hora.tm_hour, hora.tm_min, hora.tm_sec);
    return carimbo + msg;
}

namespace {

std::mutex& trava_arquivo() {
    static std::mutex m;
    return m;
}

void escrever_saida_padrao(const std::string& linha) {
    std::fwrite(linha.data(), 1, linha.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Opened and closed on every line, so the file can be read, copied or removed meanwhile.
// A FIFO or anything else that is not a regular file in its place gets nothing.
void anexar_ao_arquivo(const std::tm& hora, const std::string& linha) {
    std::lock_guard lk(trava_arquivo());
    static MarcaDeData marca;
    const std::string data = marca.antes_da_linha(hora, caminho(LOG_FILE));
    std::string dados = linha + plataforma::FIM_DE_LINHA;
    if (!data.empty()) dados = data + plataforma::FIM_DE_LINHA + dados;
    plataforma::anexar_arquivo_comum(LOG_FILE, dados);
}

}  // namespace

void log(const std::string& msg) {
    try {
        // A file name that is not UTF-8 (Linux allows any bytes) must not spoil a UTF-8 log.
        const std::tm hora = plataforma::hora_local(std::time(nullptr));
        const std::string linha = formatar_linha_log(hora, utf8_reparado(msg));
        try { escrever_saida_padrao(linha); } catch (...) {}
        try { postar_linha_log(linha); } catch (...) {}
        try { anexar_ao_arquivo(hora, linha); } catch (...) {}
    } catch (...) {
    }
}

}  // namespace halvora
