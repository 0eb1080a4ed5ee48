#include "platform/fonts.h"

namespace halvora::plataforma {

// No colour bitmap (CBDT) font by name: under Wine, which lists the host's fonts, Qt's GDI
// engine crashes reading Noto Color Emoji's character map.
const char* familias_emoji() { return "'Segoe UI Emoji', 'Segoe UI Symbol', 'Symbola'"; }

}  // namespace halvora::plataforma
