#include "app/key_binding.h"

#include <cstdint>
#include <string>

#include "app/world.h"
#include "game/player.h"
#include "platform/platform.h"

namespace {

constexpr int kKeyEsc = 27;
constexpr int kKeyF3 = 114;

struct Prompt {
  const char* text;
  std::uint8_t Player::*key;
};

constexpr Prompt kPrompts[7] = {
    {"PRESS KEY ACCELERATION FOR ", &Player::keyAccel},
    {"PRESS KEY CENTERING FOR ", &Player::keyDecel},
    {"PRESS KEY ROTATE ANTICLOCKWISE FOR ", &Player::keyRotateACW},
    {"PRESS KEY ROTATE CLOCKWISE FOR ", &Player::keyRotateCCW},
    {"PRESS KEY LASER FOR ", &Player::keyLazer},
    {"PRESS KEY ROCKET FOR ", &Player::keyRockets},
    {"PRESS KEY BOMB FOR ", &Player::keyBombs},
};

void Show(const std::string& text) {
  Cls();
  PrintText(text, 0, 0);
  Flip(0);
}

}  // namespace

void setKeys(Player& player) {
  SetBlend(1);
  for (const Prompt& prompt : kPrompts) {
    Show(prompt.text + player.name);
    // AwaitKey forgets held keys first, so only a fresh press is taken.
    const int code = AwaitKey();
    player.*prompt.key = static_cast<std::uint8_t>(code);
    if (code == kKeyEsc) EndProgram();
  }
  Show("PRESS KEY F3 TO CONTINUE");
  while (AwaitKey() != kKeyF3) {
  }
  world().defaultKeys = false;
  SetBlend(3);
}
