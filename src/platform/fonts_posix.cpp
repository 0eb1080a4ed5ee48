/*
 * Lists the colour emoji fonts of the common platforms first, then Symbola for its outlines.
 */
#include "platform/fonts.h"

namespace halvora::plataforma {

const char* familias_emoji() { return "'Noto Color Emoji', 'Apple Color Emoji', 'Segoe UI Emoji', 'Symbola'"; }

}  // namespace halvora::plataforma
