#pragma once
// The font families the interface asks for, in order, as a CSS font-family list.

namespace halvora::plataforma {

// For emoji in rich text: the system's colour emoji font first, then Symbola (Debian's
// fonts-symbola), whose outlines draw where no colour font does, as under Wine.
const char* familias_emoji();

}  // namespace halvora::plataforma
