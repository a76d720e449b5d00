/*
 * Keeps a held flag and a press count for each key code; the count outlives the key's release, so
 * a tap that ends between two queries is still reported.
 */
#include "platform/key_state.h"

#include <limits>

void KeyState::KeyDown(int code, bool isRepeat) {
  if (!Valid(code)) return;
  // Auto-repeat never counts as a press, nor does a second down without an up in between.
  if (isRepeat || held_[code]) return;
  held_[code] = true;
  if (presses_[code] < std::numeric_limits<int>::max()) ++presses_[code];
}

void KeyState::KeyUp(int code) {
  if (Valid(code)) held_[code] = false;
}

void KeyState::FocusLost() {
  // Press counts stay, so a key tapped just before the focus went still counts.
  held_.fill(false);
}

int KeyState::TakePressCount(int code) {
  if (!Valid(code)) return 0;
  int n = presses_[code];
  presses_[code] = 0;
  return n;
}

bool KeyState::TakeCloseRequest() {
  bool requested = closeRequested_;
  closeRequested_ = false;
  return requested;
}

void KeyState::Clear() {
  held_.fill(false);
  presses_.fill(0);
}

int KeyState::LowestPressed() const {
  for (int code = 1; code <= 255; ++code)
    if (presses_[code] > 0) return code;
  return 0;
}
