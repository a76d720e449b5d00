/*
 * Turns SDL's game controller events into calls on an InputSink and sends rumble back to the pads.
 * Start brings up the SDL subsystem, Dispatch then opens and closes pads as they come and go, and
 * Stop undoes both. The map open_ ties these together: it holds the SDL handle of each announced
 * pad under its instance id, and button, axis and rumble requests for an id not in it are dropped.
 */
#include "platform/sdl_gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/pad_state.h"

namespace {

// SDL's buttons by position, as the layout names them; the rest (guide, stick clicks,
// paddles) do nothing.
int PadButtonOf(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return static_cast<int>(PadButton::kA);
    case SDL_CONTROLLER_BUTTON_B:
      return static_cast<int>(PadButton::kB);
    case SDL_CONTROLLER_BUTTON_X:
      return static_cast<int>(PadButton::kX);
    case SDL_CONTROLLER_BUTTON_Y:
      return static_cast<int>(PadButton::kY);
    case SDL_CONTROLLER_BUTTON_BACK:
      return static_cast<int>(PadButton::kBack);
    case SDL_CONTROLLER_BUTTON_START:
      return static_cast<int>(PadButton::kStart);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return static_cast<int>(PadButton::kLeftShoulder);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return static_cast<int>(PadButton::kRightShoulder);
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return static_cast<int>(PadButton::kDpadUp);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return static_cast<int>(PadButton::kDpadDown);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return static_cast<int>(PadButton::kDpadLeft);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return static_cast<int>(PadButton::kDpadRight);
    // Dispatch tests for a value of at least 0, so -1 drops the button without a call to the sink.
    default:
      return -1;
  }
}

// The sticks and triggers of the layout, with -1 for others, which Dispatch drops as it does for
// buttons.
int PadAxisOf(Uint8 axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return static_cast<int>(PadAxis::kLeftX);
    case SDL_CONTROLLER_AXIS_LEFTY:
      return static_cast<int>(PadAxis::kLeftY);
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return static_cast<int>(PadAxis::kRightX);
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return static_cast<int>(PadAxis::kRightY);
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return static_cast<int>(PadAxis::kLeftTrigger);
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return static_cast<int>(PadAxis::kRightTrigger);
    default:
      return -1;
  }
}

}  // namespace

void SdlGamepads::Start() {
  // A failed start is not tried again, and reported once, until Stop clears the flag.
  if (tried_) return;
  tried_ = true;
  // The layout is by position: A is the bottom face button on every pad, also on those
  // whose labels are swapped.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!started_) std::fprintf(stderr, "orvandel: no gamepads: %s\n", SDL_GetError());
}

void SdlGamepads::Stop() {
  // The handles are closed before the subsystem that owns them quits. The sink gets no PadRemoved
  // for these pads.
  for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  open_.clear();
  // SDL counts subsystem starts, so only a start that succeeded is paired with a quit.
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = tried_ = false;
}

bool SdlGamepads::Dispatch(const SDL_Event& e, InputSink& sink) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // For an added event `which` is a device index, valid only for opening; the removed, button
      // and axis events carry the instance id instead, so the id is looked up here.
      SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
      if (controller == nullptr) return true;
      const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      if (id < 0 || open_.count(id) != 0) {
        SDL_GameControllerClose(controller);  // already open: drop the second reference
        return true;
      }
      open_[id] = controller;
      const char* name = SDL_GameControllerName(controller);
      sink.PadAdded(id, name != nullptr ? name : "unnamed");
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = open_.find(e.cdevice.which);
      // A device that was never opened was never announced, so its removal isn't either.
      if (it == open_.end()) return true;
      SDL_GameControllerClose(it->second);
      open_.erase(it);
      sink.PadRemoved(e.cdevice.which);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (int button = PadButtonOf(e.cbutton.button); button >= 0 && open_.count(e.cbutton.which))
        sink.PadButtonChanged(e.cbutton.which, button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      // The value goes on as SDL gives it, with no dead zone: -32768 to 32767 for sticks, 0 to
      // 32767 for triggers.
      if (int axis = PadAxisOf(e.caxis.axis); axis >= 0 && open_.count(e.caxis.which))
        sink.PadAxisMoved(e.caxis.which, axis, e.caxis.value);
      return true;
    default:
      return false;
  }
}

void SdlGamepads::Rumble(int pad, float strength, int ms) {
  auto it = open_.find(pad);
  // Written as a negated comparison so that a NaN strength is turned away too.
  if (it == open_.end() || !(strength > 0) || ms <= 0) return;
  // The clamp keeps the product within 16 bits: 0.5 gives 32767, and 2.0 gives 65535 like 1.0.
  // Both motors get this level.
  const auto level = static_cast<Uint16>(std::min(strength, 1.0f) * 65535.0f);
  SDL_GameControllerRumble(it->second, level, level, static_cast<Uint32>(ms));
}
