/*
 * Maps an SDL scancode to a Windows virtual-key code with no state. Runs of keys that are
 * consecutive in both numberings are shifted by arithmetic; the remaining keys go through a
 * switch, and whatever neither handles gives 0.
 */
#include "platform/sdl_keymap.h"

#include <SDL_scancode.h>

// Scancodes name physical positions, so W A S D and the arrows stay where they are on any
// keyboard layout; the codes are those of a US layout.
int VirtualKeyFromScancode(int scancode) {
  // Both numberings run from A to Z without gaps, so the distance from A carries over: D is 3 past
  // A and gives 'A' + 3 = 68.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return 'A' + (scancode - SDL_SCANCODE_A);
  }
  // SDL puts 0 after 9, while in the result '0' comes before '1', so 0 is left to the switch.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return '1' + (scancode - SDL_SCANCODE_1);
  }
  // F5 is 4 past F1 and gives 116.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return 112 + (scancode - SDL_SCANCODE_F1);
  }
  // SDL's F13 does not follow its F12 directly, so the upper keys need a range of their own,
  // though the results carry on from 123 to 124.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
    return 124 + (scancode - SDL_SCANCODE_F13);
  }
  // Keypad digits keep their codes whether Num Lock is on or not.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    // Keypad 5 gives 101. As in the top row, SDL places 0 after 9, so the switch handles it.
    return 97 + (scancode - SDL_SCANCODE_KP_1);
  }
  switch (scancode) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_KP_0:
      return 96;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 106;
    case SDL_SCANCODE_KP_PLUS:
      return 107;
    case SDL_SCANCODE_KP_MINUS:
      return 109;
    case SDL_SCANCODE_KP_PERIOD:
      return 110;
    case SDL_SCANCODE_KP_DIVIDE:
      return 111;
    // The same code as the main Enter key, so callers cannot tell the two apart.
    case SDL_SCANCODE_KP_ENTER:
      return 13;
    case SDL_SCANCODE_LEFT:
      return 37;
    case SDL_SCANCODE_UP:
      return 38;
    case SDL_SCANCODE_RIGHT:
      return 39;
    case SDL_SCANCODE_DOWN:
      return 40;
    case SDL_SCANCODE_ESCAPE:
      return 27;
    case SDL_SCANCODE_RETURN:
      return 13;
    case SDL_SCANCODE_TAB:
      return 9;
    case SDL_SCANCODE_SPACE:
      return 32;
    case SDL_SCANCODE_BACKSPACE:
      return 8;
    case SDL_SCANCODE_INSERT:
      return 45;
    case SDL_SCANCODE_DELETE:
      return 46;
    case SDL_SCANCODE_HOME:
      return 36;
    case SDL_SCANCODE_END:
      return 35;
    case SDL_SCANCODE_PAGEUP:
      return 33;
    case SDL_SCANCODE_PAGEDOWN:
      return 34;
    // Left and right modifiers share one code here and in the two pairs below.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return 16;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return 17;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return 18;
    case SDL_SCANCODE_PAUSE:
      return 19;
    case SDL_SCANCODE_CAPSLOCK:
      return 20;
    // From here on the codes follow the US legend of the position: on a German keyboard the key
    // labelled Ö sits at SEMICOLON and gives 186.
    case SDL_SCANCODE_SEMICOLON:
      return 186;
    case SDL_SCANCODE_EQUALS:
      return 187;
    case SDL_SCANCODE_COMMA:
      return 188;
    case SDL_SCANCODE_MINUS:
      return 189;
    case SDL_SCANCODE_PERIOD:
      return 190;
    case SDL_SCANCODE_SLASH:
      return 191;
    case SDL_SCANCODE_GRAVE:
      return 192;
    case SDL_SCANCODE_LEFTBRACKET:
      return 219;
    // ISO keyboards report the key beside Enter as NONUSHASH; it is the same key.
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return 220;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 221;
    case SDL_SCANCODE_APOSTROPHE:
      return 222;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 226;
    default:
      return 0;
  }
}
