/*
 * Fills the main window's menu bar with actions that each call a plain function pointer. It also
 * holds the menu's quit path, which clears the run flag, destroys the window and ends the process,
 * in that order.
 */
#include "ui/menu_bar.h"

#include "backup/backup_run.h"
#include "runtime/app_state.h"
#include "runtime/lifecycle.h"
#include "ui/dialogs/dialogs.h"
#include "ui/main_window.h"

#include <QMenu>
#include <QMenuBar>

namespace halvora::ui {

namespace {

// The label is read as UTF-8 so accented texts such as "Configurações" come through. The action
// belongs to the menu, and the lambda only calls the pointer.
void entrada(QMenu* menu, const char* texto, void (*acao)()) {
    QObject::connect(menu->addAction(QString::fromUtf8(texto)), &QAction::triggered, [acao] { acao(); });
}

}  // namespace

void construir_menu(QMainWindow& janela_principal) {
    QMenuBar* barra = janela_principal.menuBar();

    QMenu* arquivo = barra->addMenu(QStringLiteral("Arquivo"));
    entrada(arquivo, "Sair", sair_app);

    QMenu* backup = barra->addMenu(QStringLiteral("Backup"));
    entrada(backup, "Executar Agora", executar_backup_em_segundo_plano);
    backup->addSeparator();
    entrada(backup, "Agendar Horários", abrir_agendamento);
    entrada(backup, "Tipos de Arquivo", abrir_tipos_arquivo);
    entrada(backup, "Configurar Compactação", abrir_config_compactacao);

    QMenu* configuracoes = barra->addMenu(QStringLiteral("Configurações"));
    entrada(configuracoes, "Configurar Rede", abrir_config_rede);
    entrada(configuracoes, "Configurar Local", abrir_config_local);
    entrada(configuracoes, "Configurar Tamanho Máximo de Arquivo", abrir_config_tamanho);
    entrada(configuracoes, "Configurar Google Drive", abrir_config_google_drive);
    entrada(configuracoes, "Configurar Retenção e Backups Perdidos", abrir_config_retencao);

    QMenu* ajuda = barra->addMenu(QStringLiteral("Ajuda"));
    entrada(ajuda, "Sobre", sobre);
}

void sair_app() {
    // The flag is cleared before the window goes, and encerrar_processo comes last because it does
    // not return.
    parar_rodando();
    destruir_janela();
    encerrar_processo();
}

}  // namespace halvora::ui
