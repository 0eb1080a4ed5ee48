/*
 * Checks html_com_emoji against fixed input and output pairs. Each run of emoji, with its joiners
 * and selectors, is wrapped in one span that names the platform's emoji font families, and the
 * rest of the text comes back HTML-escaped.
 */
#include "ui/status_label.h"

#include "platform/fonts.h"

#include <gtest/gtest.h>

namespace halvora::ui {
namespace {

// Built at run time from plataforma::familias_emoji(), so the expected strings follow whatever
// families the platform reports.
const QString SPAN = QString("<span style=\"font-family: %1\">").arg(plataforma::familias_emoji());

TEST(HtmlComEmoji, CadaSequenciaInteiraNumaFonteDeEmoji) {
    const std::vector<std::pair<QString, QString>> casos = {
        {"Status: Ocioso (Aguardando Agendamento)", "Status: Ocioso (Aguardando Agendamento)"},
        {"Status: 🏃‍♀️ Executando Backup...", "Status: " + SPAN + "🏃‍♀️</span> Executando Backup..."},
        {"Status: ✅ Ocioso (Backup Concluído)", "Status: " + SPAN + "✅</span> Ocioso (Backup Concluído)"},
        {"❌✔ fim", SPAN + "❌✔</span> fim"},
        // A joiner or selector with no emoji before it is plain text.
        {"a\u200Db\uFE0F", "a\u200Db\uFE0F"},
        {"<b>&amp;</b> \"x\"", "&lt;b&gt;&amp;amp;&lt;/b&gt; &quot;x&quot;"},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(html_com_emoji(texto), esperado) << texto.toStdString();
}

}  // namespace
}  // namespace halvora::ui
