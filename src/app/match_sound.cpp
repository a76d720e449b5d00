#include "app/match_sound.h"

#include "game/world.h"
#include "platform/audio_output.h"

namespace {

Listeners ListenersOf(const World& w) {
  Listeners l;
  const Ship* first = w.shipList.First();
  const Ship* last = w.shipList.Last();
  const Ship* ships[2] = {first, last != first ? last : nullptr};
  for (int i = 0; i < 2; ++i) {
    if (ships[i] == nullptr) continue;
    l.x[i] = ships[i]->xValue, l.y[i] = ships[i]->yValue;
    l.present[i] = true;
  }
  return l;
}

}  // namespace

void PlayMatchSound(const World& w) {
  const Listeners listeners = ListenersOf(w);
  int seat = 0;
  w.shipList.ForEach([&](const Ship& s) {
    const bool thrusting =
        s.isAlive != 0 && s.player != nullptr && s.player->actions[PilotAction::kThrust];
    SetEngineSound(seat++, thrusting ? 1.0f : 0.0f, s.xValue, s.yValue, listeners);
  });
  CurrentAudio().Service();
}
