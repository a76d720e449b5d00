/*
 * Turns key presses and pad buttons into one kind of answer, so a screen can treat both alike.
 * AwaitMenuInput moves the caller's `marked` and sets the shared flag that lets DrawMarker draw.
 */
#include "app/menu_input.h"

#include <algorithm>

namespace {

bool padUsed = false;

}  // namespace

bool PadUsedOnScreens() {
  return padUsed;
}

void ForgetPadUse() {
  padUsed = false;
}

void DrawMarker(std::span<const ChoosableLine> lines, int marked, int widthChars) {
  if (!padUsed || lines.empty()) return;
  // The index is clamped, so a mark beyond a shorter list falls on its last line.
  const ChoosableLine& line =
      lines[static_cast<std::size_t>(std::clamp(marked, 0, static_cast<int>(lines.size()) - 1))];
  const float right = static_cast<float>(widthChars * 8 + 1);
  SetColor(255, 255, 0);
  DrawLine(0, line.y + 11, right, line.y + 11);
  DrawLine(right, line.y, right, line.y + 11);
  SetColor(255, 255, 255);
}

MenuInput AwaitMenuInput(std::span<const ChoosableLine> lines, int& marked, int backKey,
                         int startKey) {
  for (;;) {
    const KeyOrLeave pressed = AwaitKeyPadOrClose();
    if (const Leave* leave = std::get_if<Leave>(&pressed)) return {.leave = *leave};
    // A key of 0 means no key ended the wait, so the pad's counts are read next.
    if (const int key = std::get<int>(pressed); key != 0) return {.key = key};
    // A pad: the presses it made since the wait began.
    const int up = PadPressCount(PadButton::kDpadUp);
    const int down = PadPressCount(PadButton::kDpadDown);
    const int a = PadPressCount(PadButton::kA);
    const int b = PadPressCount(PadButton::kB);
    const int start = PadPressCount(PadButton::kStart);
    const int count = static_cast<int>(lines.size());
    // Start goes before B, and B before A, when several were pressed. A `startKey` or `backKey` of
    // 0 turns that button off.
    if (start > 0 && startKey != 0) return {.key = startKey, .fromPad = true};
    if (b > 0 && backKey != 0) return {.key = backKey, .fromPad = true};
    if (a > 0 && count > 0) {
      padUsed = true;
      return {.key = lines[static_cast<std::size_t>(std::clamp(marked, 0, count - 1))].key,
              .fromPad = true};
    }
    if ((up > 0 || down > 0) && count > 0) {
      // The first use of a pad shows the marker where it is, on the first line.
      if (padUsed) marked = ((marked + down - up) % count + count) % count;
      padUsed = true;
      return {.redraw = true, .fromPad = true};
    }
  }
}
