// The pads the backend reports and which of them flies which player.
//
// The first pad connected flies player 1, the second player 2; a removed pad frees its
// player, which the longest-waiting spare pad takes at once, or else the next pad connected.
// Spare pads are tracked but ignored. Taking and releasing a player each print one line on
// stdout. Pads are known by the backend's id for them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pad_state.h"

class Gamepads {
 public:
  static constexpr int kPlayers = 2;
  // More pads than this at once are ignored; nobody plays with them.
  static constexpr std::size_t kMaxPads = 8;

  void Added(int id, std::string_view name);
  void Removed(int id);
  void ButtonChanged(int id, int button, bool down);  // button: a PadButton, others ignored
  // value: any int, held to -32768..32767. The left stick pushed half way up or down also
  // counts as a press of the d-pad's up or down.
  void AxisMoved(int id, int axis, int value);
  // Releases every button and centres every axis: a button let go while unfocused would
  // otherwise stick.
  void ReleaseAll();
  // ReleaseAll, and forgets the presses not yet taken.
  void Clear();

  // The pad flying player 1 or 2; a player with no pad gets a state that is not connected.
  PadState Of(int player) const;
  // The backend's id of the pad flying the player, if one does.
  std::optional<int> IdOf(int player) const;
  // Presses of the button on the pads that fly players since the last call; resets them.
  int TakePressCount(PadButton button);
  // Whether any button of a pad that flies a player was pressed since the last Clear.
  bool AnyPressed() const;

 private:
  struct Pad {
    int id = 0;
    std::string name;
    int player = 0;  // 1 or 2, 0 while spare
    PadState state;
    std::array<int, kPadButtonCount> presses{};
  };

  Pad* Find(int id);
  const Pad* Flying(int player) const;
  void Take(Pad& pad, int player);

  std::vector<Pad> pads_;  // in the order they were connected
};
