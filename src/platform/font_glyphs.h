// The built-in font: characters 32 to 127 in cells 8 pixels wide and 16 high.
#pragma once

#include <cstdint>

constexpr int kFontCellWidth = 8;
constexpr int kFontCellHeight = 16;
constexpr int kFontFirstChar = 32;
constexpr int kFontLastChar = 127;
// Every glyph, descenders included, lies in the top rows of its cell: text lines placed 10
// pixels apart never overlap.
constexpr int kFontGlyphRows = 10;

// Row `row` (0 at the top) of the glyph for `code`: bit 7 is the leftmost pixel. Codes
// outside 32..127 and rows outside 0..15 are empty.
std::uint8_t FontGlyphRow(int code, int row);
