// The simulator's basic font (xplmFont_Basic), in which it draws plug-in strings and the
// standard widgets' text. It is monospace: a string is as wide as its length times the glyph
// width, which the simulator tells a plug-in at run time (XPLMGetFontDimensions,
// XPLMMeasureString). The stand-in's glyph cells are 8 pixels wide: in doubt about the
// simulator's own size, wider is the stricter choice, so that a label that fits here fits there.
// They are 12 pixels tall, from the lowest descender to the highest ascender.
#pragma once

#include <string_view>

namespace simhost {

inline constexpr int kBasicFontCharWidth = 8;
inline constexpr int kBasicFontCharHeight = 12;

// Pixels that the text takes across in the basic font.
constexpr int basicFontWidth(std::string_view text) {
  return static_cast<int>(text.size()) * kBasicFontCharWidth;
}

}  // namespace simhost
