/*
 * Turns backend events into a held state and press counts for each pad, and reads them back by
 * player rather than by pad. Added and Removed hand out the players through Take; ButtonChanged
 * and AxisMoved look a pad up by id and update it, whether it flies or is spare. Of, IdOf,
 * TakePressCount and AnyPressed see only pads with a nonzero player. Events for an unknown id are
 * dropped, so Added must come before a pad's other events.
 */
#include "platform/gamepads.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Device names come from the hardware: keep the stdout line one printable line.
std::string PrintableName(std::string_view name) {
  std::string out;
  // Bytes are tested one by one, so a two-byte UTF-8 letter becomes two question marks; a quote is
  // replaced too because Announce puts the name in quotes.
  for (char c : name.substr(0, 80)) out += (c >= 32 && c < 127 && c != '"') ? c : '?';
  return out.empty() ? "?" : out;
}

void Announce(const std::string& name, const char* verb, int player) {
  std::printf("orvandel: gamepad \"%s\" %s player %d\n", name.c_str(), verb, player);
  std::fflush(stdout);
}

}  // namespace

Gamepads::Pad* Gamepads::Find(int id) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
  return it == pads_.end() ? nullptr : &*it;
}

// Only the press counts start afresh: a button already held on a spare pad reads as held for the
// player at once.
void Gamepads::Take(Pad& pad, int player) {
  pad.player = player;
  pad.presses.fill(0);  // what it did while spare is not a command
  Announce(pad.name, "flies", player);
}

void Gamepads::Added(int id, std::string_view name) {
  if (Find(id) != nullptr || pads_.size() >= kMaxPads) return;
  Pad pad;
  pad.id = id;
  pad.name = PrintableName(name);
  pad.state.connected = true;
  pads_.push_back(pad);
  for (int player = 1; player <= kPlayers; ++player) {
    if (Flying(player) == nullptr) {
      Take(pads_.back(), player);
      return;
    }
  }
}

void Gamepads::Removed(int id) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
  if (it == pads_.end()) return;
  // Copied before the erase, which invalidates the iterator and moves the later pads down.
  const int player = it->player;
  const std::string name = it->name;
  pads_.erase(it);
  if (player == 0) return;
  Announce(name, "no longer flies", player);
  for (Pad& spare : pads_) {
    if (spare.player == 0) {
      Take(spare, player);
      return;
    }
  }
}

void Gamepads::ButtonChanged(int id, int button, bool down) {
  Pad* pad = Find(id);
  if (pad == nullptr || button < 0 || button >= kPadButtonCount) return;
  const auto bit = static_cast<std::uint16_t>(1u << button);
  const bool wasDown = (pad->state.buttons & bit) != 0;
  pad->state.buttons =
      static_cast<std::uint16_t>(down ? pad->state.buttons | bit : pad->state.buttons & ~bit);
  // A second down without an up in between is no new press.
  int& presses = pad->presses[static_cast<std::size_t>(button)];
  if (down && !wasDown && presses < std::numeric_limits<int>::max()) ++presses;
}

void Gamepads::AxisMoved(int id, int axis, int value) {
  Pad* pad = Find(id);
  if (pad == nullptr || axis < 0 || axis >= kPadAxisCount) return;
  std::int16_t& held = pad->state.axes[static_cast<std::size_t>(axis)];
  const auto now =
      static_cast<std::int16_t>(std::clamp(value, int{std::numeric_limits<std::int16_t>::min()},
                                           int{std::numeric_limits<std::int16_t>::max()}));
  // The left stick pushed past half way up or down counts as a press of the d-pad's button,
  // for the screens' markers; the held state stays the stick's alone.
  if (axis == static_cast<int>(PadAxis::kLeftY)) {
    constexpr int kHalfWay = 16384;
    const auto press = [pad](PadButton button) {
      int& presses = pad->presses[static_cast<std::size_t>(button)];
      if (presses < std::numeric_limits<int>::max()) ++presses;
    };
    // Each test compares the old value with the new, so only the crossing counts: from -10000 to
    // -20000 is one up press, on to -30000 none. For this, held must be updated after the tests.
    if (now <= -kHalfWay && held > -kHalfWay) press(PadButton::kDpadUp);
    if (now >= kHalfWay && held < kHalfWay) press(PadButton::kDpadDown);
  }
  held = now;
}

void Gamepads::ReleaseAll() {
  for (Pad& pad : pads_) {
    pad.state.buttons = 0;
    pad.state.axes.fill(0);
  }
}

void Gamepads::Clear() {
  ReleaseAll();
  for (Pad& pad : pads_) pad.presses.fill(0);
}

// Spare pads carry player 0, so asking for player 0 must give null rather than the first spare.
const Gamepads::Pad* Gamepads::Flying(int player) const {
  for (const Pad& pad : pads_)
    if (pad.player == player && player != 0) return &pad;
  return nullptr;
}

PadState Gamepads::Of(int player) const {
  const Pad* pad = Flying(player);
  return pad != nullptr ? pad->state : PadState{};
}

std::optional<int> Gamepads::IdOf(int player) const {
  const Pad* pad = Flying(player);
  return pad != nullptr ? std::optional<int>(pad->id) : std::nullopt;
}

int Gamepads::TakePressCount(PadButton button) {
  const auto b = static_cast<std::size_t>(button);
  // Two counts may each stand at the int maximum, so the sum is kept in a wider type and capped on
  // return.
  long long total = 0;
  for (Pad& pad : pads_) {
    if (pad.player == 0) continue;
    total += pad.presses[b];
    pad.presses[b] = 0;
  }
  return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}

bool Gamepads::AnyPressed() const {
  for (const Pad& pad : pads_) {
    if (pad.player == 0) continue;
    for (int n : pad.presses)
      if (n > 0) return true;
  }
  return false;
}
