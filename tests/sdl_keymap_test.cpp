/*
 * Checks VirtualKeyFromScancode, which turns an SDL scancode into a numeric key code, from four
 * sides: runs where both numberings climb together, keys paired one by one, inputs that have no
 * code, and a sweep over the range of the result. The tables hold plain ints, so numbers outside
 * SDL's enum can be passed as well. The tests share two row types but no state, so they can run in
 * any order.
 */
#include "platform/sdl_keymap.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace {

// Both ends are inclusive, and the codes must climb by one with the scancodes, so a group with a
// gap in either numbering needs a row for each part.
struct Range {
  const char* name;
  int firstScancode, lastScancode, firstCode;
};

struct Single {
  const char* name;
  int scancode, code;
};

// The zeros are left to SingleKeys: SDL puts 0 after 9, while its code 48 comes before 49, and the
// keypad does the same with 96 and 97. F12 and F13 have neighbouring codes, 123 and 124, but their
// scancodes are not adjacent, hence two rows.
TEST(SdlKeymap, ContiguousGroups) {
  const Range ranges[] = {
      {"A..Z", SDL_SCANCODE_A, SDL_SCANCODE_Z, 65},
      {"1..9", SDL_SCANCODE_1, SDL_SCANCODE_9, 49},
      {"F1..F12", SDL_SCANCODE_F1, SDL_SCANCODE_F12, 112},
      {"F13..F24", SDL_SCANCODE_F13, SDL_SCANCODE_F24, 124},
      {"keypad 1..9", SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 97},
  };
  for (const Range& r : ranges) {
    for (int s = r.firstScancode; s <= r.lastScancode; ++s) {
      // SDL_SCANCODE_C lies two past A, so it must give 65 + 2 = 67.
      EXPECT_EQ(VirtualKeyFromScancode(s), r.firstCode + (s - r.firstScancode))
          << r.name << ", scancode " << s;
    }
  }
}

TEST(SdlKeymap, SingleKeys) {
  // Several keys share a code: both Shifts give 16, both Enters 13, and the backslash and ISO #
  // 220. A code therefore cannot be turned back into one scancode.
  const Single keys[] = {
      {"0", SDL_SCANCODE_0, 48},
      {"keypad 0", SDL_SCANCODE_KP_0, 96},
      {"keypad *", SDL_SCANCODE_KP_MULTIPLY, 106},
      {"keypad +", SDL_SCANCODE_KP_PLUS, 107},
      {"keypad -", SDL_SCANCODE_KP_MINUS, 109},
      {"keypad .", SDL_SCANCODE_KP_PERIOD, 110},
      {"keypad /", SDL_SCANCODE_KP_DIVIDE, 111},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, 13},
      {"left", SDL_SCANCODE_LEFT, 37},
      {"up", SDL_SCANCODE_UP, 38},
      {"right", SDL_SCANCODE_RIGHT, 39},
      {"down", SDL_SCANCODE_DOWN, 40},
      {"Esc", SDL_SCANCODE_ESCAPE, 27},
      {"Enter", SDL_SCANCODE_RETURN, 13},
      {"Tab", SDL_SCANCODE_TAB, 9},
      {"Space", SDL_SCANCODE_SPACE, 32},
      {"Backspace", SDL_SCANCODE_BACKSPACE, 8},
      {"Insert", SDL_SCANCODE_INSERT, 45},
      {"Delete", SDL_SCANCODE_DELETE, 46},
      {"Home", SDL_SCANCODE_HOME, 36},
      {"End", SDL_SCANCODE_END, 35},
      {"Page Up", SDL_SCANCODE_PAGEUP, 33},
      {"Page Down", SDL_SCANCODE_PAGEDOWN, 34},
      {"left Shift", SDL_SCANCODE_LSHIFT, 16},
      {"right Shift", SDL_SCANCODE_RSHIFT, 16},
      {"left Ctrl", SDL_SCANCODE_LCTRL, 17},
      {"right Ctrl", SDL_SCANCODE_RCTRL, 17},
      {"left Alt", SDL_SCANCODE_LALT, 18},
      {"right Alt", SDL_SCANCODE_RALT, 18},
      {"Caps Lock", SDL_SCANCODE_CAPSLOCK, 20},
      {";", SDL_SCANCODE_SEMICOLON, 186},
      {"=", SDL_SCANCODE_EQUALS, 187},
      {",", SDL_SCANCODE_COMMA, 188},
      {"-", SDL_SCANCODE_MINUS, 189},
      {".", SDL_SCANCODE_PERIOD, 190},
      {"/", SDL_SCANCODE_SLASH, 191},
      {"`", SDL_SCANCODE_GRAVE, 192},
      {"[", SDL_SCANCODE_LEFTBRACKET, 219},
      {"\\", SDL_SCANCODE_BACKSLASH, 220},
      {"ISO #", SDL_SCANCODE_NONUSHASH, 220},
      {"]", SDL_SCANCODE_RIGHTBRACKET, 221},
      {"'", SDL_SCANCODE_APOSTROPHE, 222},
      {"ISO \\", SDL_SCANCODE_NONUSBACKSLASH, 226},
  };
  for (const Single& k : keys) {
    EXPECT_EQ(VirtualKeyFromScancode(k.scancode), k.code) << k.name;
  }
}

TEST(SdlKeymap, KeysWithoutACodeGiveZero) {
  // The last three rows lie outside the valid scancodes, above and below, so a table lookup has to
  // be bounded on both sides.
  const Single keys[] = {
      {"unknown", SDL_SCANCODE_UNKNOWN, 0},
      {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, 0},
      {"Print Screen", SDL_SCANCODE_PRINTSCREEN, 0},
      {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, 0},
      {"left GUI", SDL_SCANCODE_LGUI, 0},
      {"right GUI", SDL_SCANCODE_RGUI, 0},
      {"Menu", SDL_SCANCODE_APPLICATION, 0},
      {"keypad =", SDL_SCANCODE_KP_EQUALS, 0},
      {"mute", SDL_SCANCODE_MUTE, 0},
      {"one past the last scancode", SDL_NUM_SCANCODES, 0},
      {"negative", -1, 0},
      {"huge", 1 << 30, 0},
  };
  for (const Single& k : keys) {
    EXPECT_EQ(VirtualKeyFromScancode(k.scancode), k.code) << k.name;
  }
}

TEST(SdlKeymap, EveryScancodeGivesAByteCode) {
  // The sweep also meets numbers that SDL leaves unassigned; zero passes here because it is the
  // answer for a key without a code.
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const int code = VirtualKeyFromScancode(s);
    EXPECT_TRUE(code >= 0 && code <= 255) << "scancode " << s << " gives " << code;
  }
}

}  // namespace
