// The built-in font's glyphs: what every glyph must hold for text to read cleanly with lines
// 10 pixels apart.

#include "platform/font_glyphs.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <set>
#include <string_view>

namespace {

using GlyphRows = std::array<int, kFontCellHeight>;

GlyphRows RowsOf(int code) {
  GlyphRows rows{};
  for (int row = 0; row < kFontCellHeight; ++row) rows[row] = FontGlyphRow(code, row);
  return rows;
}

int PixelCount(int code) {
  int count = 0;
  for (int bits : RowsOf(code)) count += std::popcount(static_cast<unsigned>(bits));
  return count;
}

// The first and the last row with a set pixel; -1 for an empty glyph.
int TopRow(int code) {
  for (int row = 0; row < kFontCellHeight; ++row)
    if (FontGlyphRow(code, row) != 0) return row;
  return -1;
}
int BottomRow(int code) {
  for (int row = kFontCellHeight - 1; row >= 0; --row)
    if (FontGlyphRow(code, row) != 0) return row;
  return -1;
}

// Column (0 at the left) of the leftmost set pixel in a row; -1 for none.
int LeftmostColumn(int code, int row) {
  const int bits = FontGlyphRow(code, row);
  return bits == 0 ? -1 : std::countl_zero(static_cast<std::uint8_t>(bits));
}

TEST(FontGlyphs, SpaceIsEmptyAndEveryOtherCharacterHasPixels) {
  EXPECT_EQ(PixelCount(' '), 0);
  for (int code = 33; code <= kFontLastChar; ++code) {
    EXPECT_GT(PixelCount(code), 0) << "character " << code;
  }
}

// The rightmost column separates neighbouring characters; the two leftmost keep text printed at
// a view's left edge clear of the frame drawn on the view's first column.
TEST(FontGlyphs, OuterColumnsStayClearForSpacing) {
  constexpr int kColumns0And1And7 = 0xC1;
  for (int code = kFontFirstChar; code <= kFontLastChar; ++code) {
    for (int row = 0; row < kFontCellHeight; ++row) {
      EXPECT_EQ(FontGlyphRow(code, row) & kColumns0And1And7, 0)
          << "character " << code << " row " << row;
    }
  }
}

// The title and the help table print lines 10 pixels apart: a glyph's last row is followed by
// the clear top row of the line below.
TEST(FontGlyphs, EveryGlyphLiesBelowTheTopRowAndWithinTheTopTenRows) {
  constexpr int kLineSpacing = 10;
  for (int code = kFontFirstChar; code <= kFontLastChar; ++code) {
    EXPECT_EQ(FontGlyphRow(code, 0), 0) << "character " << code;
    for (int row = kLineSpacing; row < kFontCellHeight; ++row) {
      EXPECT_EQ(FontGlyphRow(code, row), 0) << "character " << code << " row " << row;
    }
  }
}

TEST(FontGlyphs, OutOfRangeCodesAndRowsAreEmpty) {
  struct Case {
    int code, row;
  };
  const Case cases[] = {{31, 5},   {128, 5},  {0, 5},     {-1, 5},   {255, 5}, {1000, 5},
                        {'A', -1}, {'A', 16}, {'A', 100}, {'|', -1}, {'|', 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(FontGlyphRow(c.code, c.row), 0) << "code " << c.code << " row " << c.row;
  }
}

TEST(FontGlyphs, EveryCharacterHasItsOwnShape) {
  std::set<GlyphRows> seen;
  for (int code = 33; code <= kFontLastChar; ++code) {
    EXPECT_TRUE(seen.insert(RowsOf(code)).second)
        << "character '" << static_cast<char>(code) << "' looks like an earlier one";
  }
  EXPECT_EQ(seen.size(), 95u);
}

// Capitals and digits are 7 pixels tall on one baseline; lower case letters rise to the capital
// height or stop at the x-height, and only the descenders go below the baseline.
TEST(FontGlyphs, LettersAndDigitsShareCapitalHeightXHeightAndBaseline) {
  constexpr int kCapTop = 1, kXHeightTop = 3, kBaseline = 7, kDescender = 9;
  for (int code = 'A'; code <= 'Z'; ++code) {
    EXPECT_EQ(TopRow(code), kCapTop) << static_cast<char>(code);
    EXPECT_EQ(BottomRow(code), kBaseline) << static_cast<char>(code);
  }
  for (int code = '0'; code <= '9'; ++code) {
    EXPECT_EQ(TopRow(code), kCapTop) << static_cast<char>(code);
    EXPECT_EQ(BottomRow(code), kBaseline) << static_cast<char>(code);
  }
  constexpr std::string_view kTall = "bdfhijklt", kDescending = "gjpqy";
  for (int code = 'a'; code <= 'z'; ++code) {
    const char c = static_cast<char>(code);
    EXPECT_EQ(TopRow(code), kTall.find(c) != kTall.npos ? kCapTop : kXHeightTop) << c;
    EXPECT_EQ(BottomRow(code), kDescending.find(c) != kDescending.npos ? kDescender : kBaseline)
        << c;
  }
}

// Strokes are one pixel wide: no glyph holds a solid 2 x 2 square.
TEST(FontGlyphs, StrokesAreOnePixelWide) {
  for (int code = 33; code <= kFontLastChar; ++code) {
    for (int row = 0; row + 1 < kFontCellHeight; ++row) {
      const int both = FontGlyphRow(code, row) & FontGlyphRow(code, row + 1);
      EXPECT_EQ(both & (both >> 1), 0) << "character " << code << " rows " << row << "-" << row + 1;
    }
  }
}

// Bit 7 is the leftmost pixel: '/' rises to the right, '\' falls to the right, the foot of 'L'
// is on the right of its stem.
TEST(FontGlyphs, GlyphsAreNotMirrored) {
  EXPECT_GT(LeftmostColumn('/', TopRow('/')), LeftmostColumn('/', BottomRow('/')));
  EXPECT_LT(LeftmostColumn('\\', TopRow('\\')), LeftmostColumn('\\', BottomRow('\\')));
  EXPECT_EQ(LeftmostColumn('L', TopRow('L')), LeftmostColumn('L', BottomRow('L')));
  EXPECT_GT(std::popcount(static_cast<unsigned>(FontGlyphRow('L', BottomRow('L')))), 1);
  EXPECT_EQ(std::popcount(static_cast<unsigned>(FontGlyphRow('L', TopRow('L')))), 1);
}

}  // namespace
