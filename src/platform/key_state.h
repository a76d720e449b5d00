// Held keys, press counts and close requests, fed by a backend's events.
#pragma once

#include <array>
#include <cstdint>

#include "platform/backend.h"

class KeyState : public InputSink {
 public:
  void KeyDown(int code, bool isRepeat) override;
  void KeyUp(int code) override;
  void FocusLost() override;  // a key released while unfocused would otherwise stick
  void CloseRequest() override { closeRequested_ = true; }

  bool IsDown(int code) const { return Valid(code) && held_[code]; }
  int TakePressCount(int code);  // returns the count and resets it
  bool TakeCloseRequest();
  void Clear();  // forgets held keys and press counts, not close requests
  // The lowest code pressed since the last Clear, or 0.
  int LowestPressed() const;

 private:
  static bool Valid(int code) { return code >= 1 && code <= 255; }
  std::array<bool, 256> held_{};
  std::array<int, 256> presses_{};
  bool closeRequested_ = false;
};
