#include "platform/private_files.h"

#include <sys/stat.h>

namespace halvora::plataforma {

void restringir_novos_arquivos() { ::umask(077); }

void tornar_privado(const std::string& caminho) {
    struct stat st {};
    // Never through a link: the data folder's own entries only.
    if (::lstat(caminho.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) ::chmod(caminho.c_str(), 0700);
    else if (S_ISREG(st.st_mode)) ::chmod(caminho.c_str(), 0600);
}

}  // namespace halvora::plataforma
