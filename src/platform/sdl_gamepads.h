// Gamepads through SDL2's game controller API: every joystick that SDL can map (its own
// mapping database, plus the file SDL_GAMECONTROLLERCONFIG_FILE names) is opened when it
// appears and closed when it goes; the rest are ignored. Pads are known by SDL's instance id.
#pragma once

#include <map>

#include "platform/backend.h"

union SDL_Event;
struct _SDL_GameController;

class SdlGamepads {
 public:
  SdlGamepads() = default;
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // Starts SDL's game controller subsystem once; pads already plugged in then arrive as
  // added events. Without it the game runs on, with no pads.
  void Start();
  // Closes the pads and the subsystem; the owner calls it while SDL is still up.
  void Stop();
  // Hands a pad event to the sink; false when the event is not about pads.
  bool Dispatch(const SDL_Event& e, InputSink& sink);
  void Rumble(int pad, float strength, int ms);

 private:
  bool tried_ = false, started_ = false;
  std::map<int, _SDL_GameController*> open_;
};
