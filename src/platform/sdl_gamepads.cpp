#include "platform/sdl_gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/pad_state.h"

namespace {

// SDL's buttons and axes by position, as the layout names them; the other buttons (guide,
// stick clicks, paddles) do nothing.
constexpr std::pair<int, PadButton> kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PadButton::kA},
    {SDL_CONTROLLER_BUTTON_B, PadButton::kB},
    {SDL_CONTROLLER_BUTTON_X, PadButton::kX},
    {SDL_CONTROLLER_BUTTON_Y, PadButton::kY},
    {SDL_CONTROLLER_BUTTON_BACK, PadButton::kBack},
    {SDL_CONTROLLER_BUTTON_START, PadButton::kStart},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::kRightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::kDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::kDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::kDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::kDpadRight},
};
constexpr std::pair<int, PadAxis> kAxes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, PadAxis::kLeftX},
    {SDL_CONTROLLER_AXIS_LEFTY, PadAxis::kLeftY},
    {SDL_CONTROLLER_AXIS_RIGHTX, PadAxis::kRightX},
    {SDL_CONTROLLER_AXIS_RIGHTY, PadAxis::kRightY},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, PadAxis::kLeftTrigger},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadAxis::kRightTrigger},
};

// Our number for SDL's button or axis, or -1 for one the layout does not use.
template <class Ours, std::size_t N>
int OursOf(const std::pair<int, Ours> (&table)[N], Uint8 sdl) {
  for (const auto& [from, to] : table)
    if (from == sdl) return static_cast<int>(to);
  return -1;
}

}  // namespace

void SdlGamepads::Start() {
  if (tried_) return;
  tried_ = true;
  // The layout is by position: A is the bottom face button on every pad, also on those
  // whose labels are swapped.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!started_) std::fprintf(stderr, "orvandel: no gamepads: %s\n", SDL_GetError());
}

void SdlGamepads::Stop() {
  for (auto& [id, controller] : open_) SDL_GameControllerClose(controller);
  open_.clear();
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = tried_ = false;
}

bool SdlGamepads::Dispatch(const SDL_Event& e, InputSink& sink) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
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
      if (it == open_.end()) return true;
      SDL_GameControllerClose(it->second);
      open_.erase(it);
      sink.PadRemoved(e.cdevice.which);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (int button = OursOf(kButtons, e.cbutton.button);
          button >= 0 && open_.count(e.cbutton.which))
        sink.PadButtonChanged(e.cbutton.which, button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (int axis = OursOf(kAxes, e.caxis.axis); axis >= 0 && open_.count(e.caxis.which))
        sink.PadAxisMoved(e.caxis.which, axis, e.caxis.value);
      return true;
    default:
      return false;
  }
}

void SdlGamepads::Rumble(int pad, float strength, int ms) {
  auto it = open_.find(pad);
  if (it == open_.end() || !(strength > 0) || ms <= 0) return;
  const auto level = static_cast<Uint16>(std::min(strength, 1.0f) * 65535.0f);
  SDL_GameControllerRumble(it->second, level, level, static_cast<Uint32>(ms));
}
