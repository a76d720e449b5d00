#include "app/key_binding.h"

#include <cstdint>
#include <string>

#include "app/world.h"
#include "game/player.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

void Show(const std::string& text) {
  Cls();
  PrintText(text, 0, 0);
  Flip(0);
}

// The window's close button ends the program on these screens, as in the match.
int AwaitKeyOrEnd() {
  const std::optional<int> pressed = AwaitKeyOrClose();
  if (!pressed) EndProgram();
  return *pressed;
}

}  // namespace

void setKeys(Player& player) {
  SetBlend(1);
  for (const KeyAction& action : kKeyActions) {
    Show(std::string("PRESS KEY ") + action.name + " FOR " + player.name);
    // AwaitKey forgets held keys first, so only a fresh press is taken.
    const int code = AwaitKeyOrEnd();
    player.*action.key = static_cast<std::uint8_t>(code);
    if (code == kKeyEsc) EndProgram();
  }
  Show("PRESS KEY F3 TO CONTINUE");
  while (AwaitKeyOrEnd() != kKeyF3) {
  }
  world().readouts.defaultKeys = false;
  SetBlend(3);
}
