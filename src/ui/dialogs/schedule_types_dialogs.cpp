// The schedule dialog and the file-type dialog.
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/modal_frame.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>

#include <array>
#include <memory>

namespace halvora::ui {

namespace {

// One weekday checkbox: the settings key that receives 1 or 0, and its label.
struct Dia {
    const char* chave;
    const char* texto;
};
// Filled row by row into three columns.
constexpr std::array<Dia, 7> DIAS{{{"dia_seg", "Seg"}, {"dia_ter", "Ter"}, {"dia_qua", "Qua"}, {"dia_qui", "Qui"},
                                   {"dia_sex", "Sex"}, {"dia_sab", "Sáb"}, {"dia_dom", "Dom"}}};

// One time of day, kept as separate hour and minute keys, with the object names of its two
// entries.
struct Horario {
    const char* chave_hora;
    const char* chave_minuto;
    const char* nome_hora;
    const char* nome_minuto;
    const char* legenda;
};
constexpr std::array<Horario, 2> HORARIOS{{{"hora1", "minuto1", "h1", "m1", "Horário 1 (HH:MM):"},
                                           {"hora2", "minuto2", "h2", "m2", "Horário 2 (HH:MM):"}}};

// One file-type checkbox: its settings key, the object name of its box and its label.
struct Tipo {
    const char* chave;
    const char* membro;
    const char* texto;
};
// The first entry is the "all types" box, whose stored value abrir_tipos_arquivo reads more
// strictly than the others.
constexpr std::array<Tipo, 7> TIPOS{{
    {"selecao_todos", "sel_todos", "Todos os tipos suportados"},
    {"selecao_word", "sel_word", "Word (.doc, .docx, ...)"},
    {"selecao_excel", "sel_excel", "Excel (.xls, .xlsx, .csv)"},
    {"selecao_pdf", "sel_pdf", "PDF (.pdf)"},
    {"selecao_imagem", "sel_imagem", "Imagens (.jpg, .png, ...)"},
    {"selecao_banco", "sel_banco", "Banco de Dados (.bak, .sql, .db, .sqlite, .mdb, .accdb, .dat)"},
    {"selecao_zip", "sel_zip", "Arquivos Compactados (.zip, .rar, .7z)"},
}};

// Left-padded with "0" to two characters, the zero after a leading sign; longer texts as typed.
QString completar_com_zero(const QString& t) {
    // Counts code points, not UTF-16 units: "5" becomes "05", "" becomes "00", "-" becomes "-0",
    // and "123" or "ab" come back unchanged.
    const auto caracteres = t.toUcs4().size();
    if (caracteres >= 2) return t;
    if (t == QLatin1String("+") || t == QLatin1String("-")) return t + QLatin1Char('0');
    return QString(2 - caracteres, QLatin1Char('0')) + t;
}

// Fields of the schedule dialog; horas keeps each time's hour at 2*i and minute at 2*i+1, so slots
// 0 and 1 hold time 1 and slots 2 and 3 hold time 2.
struct CamposAgendamento {
    QButtonGroup* tipo_var = nullptr;
    std::array<QCheckBox*, DIAS.size()> dias{};
    std::array<QLineEdit*, 2 * HORARIOS.size()> horas{};
};

// Stores every field without checking it, so it never reports a failure; hours and minutes are
// written as text after zero padding.
bool salvar_agendamento(Config& cfg, const CamposAgendamento& c) {
    // No selection: a stored value other than the two is kept as it was.
    if (const auto* escolhido = c.tipo_var->checkedButton())
        cfg["agendar_tipo"] = escolhido->property("valor").toString().toStdString();
    for (std::size_t i = 0; i < DIAS.size(); ++i) cfg[DIAS[i].chave] = c.dias[i]->isChecked() ? 1 : 0;
    for (std::size_t i = 0; i < HORARIOS.size(); ++i) {
        // An hour typed as "7" is saved as "07"; a text such as "25" or "xy" is saved as typed.
        cfg[HORARIOS[i].chave_hora] = valor_texto(completar_com_zero(c.horas[2 * i]->text()));
        cfg[HORARIOS[i].chave_minuto] = valor_texto(completar_com_zero(c.horas[2 * i + 1]->text()));
    }
    salvar_config(cfg);
    return true;
}

// The button keeps its settings value in the "valor" property, which salvar_agendamento reads
// back. It starts checked only when the stored agendar_tipo equals that value, so a stored value
// other than "diario" or "semanal" leaves both unchecked.
QRadioButton* radio(const QString& texto, const char* valor, const Config& cfg, QButtonGroup* grupo, QWidget* pai) {
    auto* r = new QRadioButton(texto, pai);
    r->setProperty("valor", QString::fromLatin1(valor));
    pintar_texto(r, TEXT_COLOR);
    grupo->addButton(r);
    r->setChecked(texto_do_valor(cfg, "agendar_tipo") == QLatin1String(valor));
    return r;
}

QLineEdit* entrada_horario(const Config& cfg, const char* chave, const char* nome, QWidget* pai) {
    auto* e = entrada(texto_do_valor(cfg, chave), 60, false, pai);
    e->setObjectName(QString::fromLatin1(nome));
    e->setAlignment(Qt::AlignCenter);
    return e;
}

}  // namespace

// The field pointers are still null when _criar_modal captures campos; they are set below before
// the opener returns, and a Salvar click can only run after that.
void abrir_agendamento() {
    auto cfg = std::make_shared<Config>(carregar_config());
    auto campos = std::make_shared<CamposAgendamento>();
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Agendamento do Backup"), QStringLiteral("450x550"),
                             [cfg, campos] { return salvar_agendamento(*cfg, *campos); });

    dlg->adicionar(titulo(QStringLiteral("Tipo de Agendamento"), dlg), Posicao::centro, {0, 0, 10, 10});

    // Owned by the dialog and exclusive, so checking one of the two radios unchecks the other.
    campos->tipo_var = new QButtonGroup(dlg);
    campos->tipo_var->setObjectName(QStringLiteral("tipo_var"));
    dlg->adicionar(radio(QStringLiteral("Diário"), "diario", *cfg, campos->tipo_var, dlg), Posicao::centro);
    dlg->adicionar(radio(QStringLiteral("Semanal"), "semanal", *cfg, campos->tipo_var, dlg), Posicao::centro);

    auto* grade = new QFrame(dlg);
    grade->setObjectName(QStringLiteral("dias"));
    pintar_fundo(grade, FRAME_BG);
    auto* celulas = new QGridLayout(grade);
    // Five free pixels on every side of each box.
    celulas->setContentsMargins(5, 5, 5, 5);
    celulas->setSpacing(10);
    for (std::size_t i = 0; i < DIAS.size(); ++i) {
        auto* c = caixa(QString::fromUtf8(DIAS[i].texto), flag_ligada(valor_de(*cfg, DIAS[i].chave)), grade);
        c->setObjectName(QString::fromLatin1(DIAS[i].chave));
        // Three columns filled row by row: Sex (i = 4) lands at row 1, column 1, and Dom (i = 6)
        // sits alone on row 2.
        celulas->addWidget(c, static_cast<int>(i / 3), static_cast<int>(i % 3));
        campos->dias[i] = c;
    }
    dlg->adicionar(grade, Posicao::centro, {0, 0, 10, 10});
    dlg->adicionar(rotulo(QStringLiteral("Dias da Semana (modo semanal):"), TEXT_COLOR, dlg), Posicao::centro);

    for (std::size_t i = 0; i < HORARIOS.size(); ++i) {
        const Horario& h = HORARIOS[i];
        auto* legenda = rotulo(QString::fromUtf8(h.legenda), TEXT_COLOR, dlg);
        legenda->setFont(fonte(14));
        dlg->adicionar(legenda, Posicao::centro, {0, 0, 5, 5});

        auto* linha = new QFrame(dlg);
        // The theme's frame colour, not the dialog's background.
        linha->setPalette(QApplication::palette());
        linha->setAutoFillBackground(true);
        auto* campos_linha = new QHBoxLayout(linha);
        campos_linha->setContentsMargins(0, 0, 0, 0);
        campos_linha->setSpacing(0);
        // Hour and minute of time i go to slots 2*i and 2*i+1, the order salvar_agendamento reads
        // them in.
        campos->horas[2 * i] = entrada_horario(*cfg, h.chave_hora, h.nome_hora, linha);
        campos->horas[2 * i + 1] = entrada_horario(*cfg, h.chave_minuto, h.nome_minuto, linha);
        campos_linha->addSpacing(5);
        campos_linha->addWidget(campos->horas[2 * i]);
        campos_linha->addSpacing(5);
        campos_linha->addWidget(rotulo(QStringLiteral(":"), TEXT_COLOR, linha));
        campos_linha->addSpacing(5);
        campos_linha->addWidget(campos->horas[2 * i + 1]);
        campos_linha->addSpacing(5);
        dlg->adicionar(linha, Posicao::centro);
    }
}

void abrir_tipos_arquivo() {
    auto cfg = std::make_shared<Config>(carregar_config());
    // Filled while the boxes are built; the save lambda, created first, reads it only when Salvar
    // is clicked.
    auto caixas = std::make_shared<std::array<QCheckBox*, TIPOS.size()>>();
    auto salvar_tipos = [cfg, caixas] {
        // Each box is stored as 1 or 0, the "all types" box included, whatever its stored value
        // was before.
        for (std::size_t i = 0; i < TIPOS.size(); ++i) (*cfg)[TIPOS[i].chave] = (*caixas)[i]->isChecked() ? 1 : 0;
        salvar_config(*cfg);
        return true;
    };
    auto* dlg = _criar_modal(janela.load(), QStringLiteral("Tipos de Arquivo"), QStringLiteral("480x420"), salvar_tipos);

    dlg->adicionar(titulo(QStringLiteral("Selecione os tipos de arquivo para o backup:"), dlg), Posicao::centro,
                   {0, 0, 10, 10});
    for (std::size_t i = 0; i < TIPOS.size(); ++i) {
        // Shown as the backup reads it: "todos" counts only when it equals 1.
        const Config valor = valor_de(*cfg, TIPOS[i].chave);
        const bool marcada = i == 0 ? igual_a_um(valor) : flag_ligada(valor);
        auto* c = caixa(QString::fromUtf8(TIPOS[i].texto), marcada, dlg);
        c->setObjectName(QString::fromLatin1(TIPOS[i].membro));
        (*caixas)[i] = c;
        dlg->adicionar(c, Posicao::esquerda, {30, 0, 2, 2});
    }
}

}  // namespace halvora::ui
