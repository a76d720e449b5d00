/*
 * Lets a player choose keys anew, and puts kept choices back into a match. setKeys writes each key
 * into the player as it is pressed but saves the set only after F3, so leaving early saves
 * nothing. UseKeptKeys later copies the saved sets into players 1 and 2.
 */
#include "app/key_binding.h"

#include <array>
#include <cstdint>
#include <string>

#include "app/settings.h"
#include "app/world.h"
#include "game/player.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

void Show(const std::string& text) {
  Cls();
  PrintText(text, 0, 0);
  Flip(0);
}

}  // namespace

std::optional<Leave> setKeys(Player& player) {
  SetBlend(1);
  for (const KeyAction& action : kKeyActions) {
    Show(std::string("PRESS KEY ") + action.name + " FOR " + player.name);
    // AwaitKey forgets held keys first, so only a fresh press is taken. The window's close
    // button leaves on these screens, as in the match.
    const KeyOrLeave pressed = AwaitKeyOrClose();
    if (const Leave* leave = std::get_if<Leave>(&pressed)) return *leave;
    const int code = std::get<int>(pressed);
    PlayMenuKeySound();
    player.*action.key = static_cast<std::uint8_t>(code);
    if (code == kKeyEsc) return Leave{Leave::Why::kQuit};
  }
  Show("PRESS KEY F3 TO CONTINUE");
  for (;;) {
    const KeyOrLeave pressed = AwaitKeyOrClose();
    if (const Leave* leave = std::get_if<Leave>(&pressed)) return *leave;
    if (std::get<int>(pressed) == kKeyF3) break;
  }
  PlayMenuKeySound();
  world().readouts.defaultKeys = false;
  if (player.number == 1 || player.number == 2) {
    // Keys are kept by their position in kKeyActions, and UseKeptKeys reads them back the same
    // way; a new order there would give kept keys to the wrong actions.
    std::array<std::uint8_t, 7> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = player.*kKeyActions[i].key;
    CurrentSettings().keys[static_cast<std::size_t>(player.number - 1)] = keys;
    SaveSettings();
  }
  SetBlend(3);
  return std::nullopt;
}

void UseKeptKeys() {
  for (int number = 1; number <= 2; ++number) {
    const auto& kept = CurrentSettings().keys[static_cast<std::size_t>(number - 1)];
    Player* player = world().match.FindPlayer(number);
    // A player without a kept set stays with the keys already there.
    if (!kept || player == nullptr) continue;
    for (std::size_t i = 0; i < kept->size(); ++i) player->*kKeyActions[i].key = (*kept)[i];
    world().readouts.defaultKeys = false;
  }
}
