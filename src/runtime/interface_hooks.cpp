/*
 * Keeps three independent hook slots, for log lines, status texts and tray notices, each one a
 * Gancho created on first use. Installing an empty function clears a slot, and posting to an empty
 * slot does nothing.
 */
#include "runtime/interface_hooks.h"

#include <memory>
#include <mutex>

namespace halvora {

namespace {

struct Gancho {
    std::mutex m;
    std::shared_ptr<const GanchoTexto> fn;

    void instalar(GanchoTexto g) {
        // The function is wrapped before the lock is taken, so the allocation happens outside it.
        auto novo = g ? std::make_shared<const GanchoTexto>(std::move(g)) : nullptr;
        std::lock_guard lk(m);
        fn = std::move(novo);
    }
    void chamar(const std::string& texto) {
        std::shared_ptr<const GanchoTexto> f;
        {
            std::lock_guard lk(m);
            // The pointer is copied under the lock and the call is made outside it. A replacement
            // installed meanwhile does not free the function that is running, and a hook that
            // posts again does not block on this mutex.
            f = fn;
        }
        if (f) (*f)(texto);
    }
};

// A function-local static is created on its first call, so a post made before any install still
// finds a valid, empty slot.
Gancho& gancho_log() {
    static Gancho g;
    return g;
}
Gancho& gancho_status() {
    static Gancho g;
    return g;
}
Gancho& gancho_aviso() {
    static Gancho g;
    return g;
}

}  // namespace

void instalar_gancho_log(GanchoTexto gancho) { gancho_log().instalar(std::move(gancho)); }
void instalar_gancho_status(GanchoTexto gancho) { gancho_status().instalar(std::move(gancho)); }
void postar_linha_log(const std::string& linha) { gancho_log().chamar(linha); }
void postar_status(const std::string& texto) { gancho_status().chamar(texto); }
void instalar_gancho_aviso(GanchoTexto gancho) { gancho_aviso().instalar(std::move(gancho)); }
void postar_aviso(const std::string& texto) { gancho_aviso().chamar(texto); }

}  // namespace halvora
