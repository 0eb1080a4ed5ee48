// One backup run with the settings of the home named by the environment, so that a test can
// kill it at a chosen moment. Its log lines reach standard output as they are written.
#include "backup/backup_run.h"
#include "backup/file_types.h"
#include "runtime/app_state.h"

int main() {
    using namespace halvora;
    fixar_pasta_dados();
    fixar_valores_processo();
    construir_catalogo();
    executar_backup();
}
