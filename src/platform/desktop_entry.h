#pragma once
// Text of the XDG autostart entry (freedesktop.org Desktop Entry format), kept apart from
// the file work so that its quoting can be tested on any system.
#include <string>

namespace halvora::plataforma {

// Whether a user turned an existing autostart entry off, in either of the two ways that
// desktops offer: `Hidden=true`, or GNOME's `X-GNOME-Autostart-enabled=false`.
struct EntradaDesligada {
    bool oculta = false;
    bool gnome_desligada = false;
};

EntradaDesligada ler_entrada_desligada(const std::string& texto);

// The entry that starts `"<executavel>" --silent` at logon, with `pasta_trabalho` as its
// working folder when not empty, and the user's choice to keep it off carried over.
std::string montar_entrada_autostart(const std::string& executavel, const std::string& pasta_trabalho,
                                     const EntradaDesligada& desligada);

}  // namespace halvora::plataforma
