/*
 * Turns a frame's game events into sounds, times the repeating cues and plays them with the two
 * ships as listeners. PlayMatchSound handles the newest frame and, when that frame has a network
 * number, stores the tags of its sounds and the ships that were hit. ReplayFrameSound later
 * compares the same frame's new tags with the stored ones, so that only the differences are heard.
 * Both work on the MatchSoundState in the world's readouts, and PlayMatchSound has to come first
 * for a frame, or its replay finds nothing to compare with.
 */
#include "app/match_sound.h"

#include <algorithm>

#include "app/hit_rumble.h"
#include "app/world.h"
#include "platform/audio_output.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t kWarningEveryMs = 900;

Listeners ListenersOf(const Match& m) {
  Listeners l;
  const Ship* first = m.ShipA();
  const Ship* last = m.ShipB();
  // When ShipA and ShipB give the same ship, it takes the first place only, so it is not counted
  // as two listeners.
  const Ship* ships[2] = {first, last != first ? last : nullptr};
  for (int i = 0; i < 2; ++i) {
    if (ships[i] == nullptr) continue;
    l.x[i] = ships[i]->xValue, l.y[i] = ships[i]->yValue;
    l.present[i] = true;
  }
  return l;
}

// Whether `every` ms have passed since `last` (or it never happened); if so, now is the last.
bool Due(std::optional<std::uint32_t>& last, std::uint32_t now, std::uint32_t every) {
  // The unsigned difference stays right when the millisecond clock wraps: from 4294967290 to 10 is
  // 16 ms.
  if (last && now - *last < every) return false;
  last = now;
  return true;
}

// The sound of each kind of event; homing and the border are timed apart.
std::optional<SoundEffect> EffectOf(GameEventKind kind) {
  switch (kind) {
    case GameEventKind::kLaserPair:
      return SoundEffect::kLaser;
    case GameEventKind::kRocketPair:
      return SoundEffect::kRockets;
    case GameEventKind::kBombReleased:
      return SoundEffect::kBomb;
    case GameEventKind::kLaserHit:
      return SoundEffect::kLaserHit;
    case GameEventKind::kRocketHit:
    case GameEventKind::kShipsCollide:
      return SoundEffect::kRocketHit;
    case GameEventKind::kBombHit:
      return SoundEffect::kBombHit;
    case GameEventKind::kProjectilesMeet:
      return SoundEffect::kProjectilesMeet;
    case GameEventKind::kShipBreaks:
      return SoundEffect::kShipBreaks;
    case GameEventKind::kRespawn:
      return SoundEffect::kRespawn;
    case GameEventKind::kLaserLock:
      return SoundEffect::kLaserLock;
    case GameEventKind::kBombHoming:
    case GameEventKind::kBorderDamage:
      break;
  }
  return std::nullopt;
}

// Sounds that stand for one event of one frame; the timed cues follow the newest frame.
bool Named(SoundEffect effect) {
  return effect != SoundEffect::kHomingBeep && effect != SoundEffect::kBorderWarning &&
         effect != SoundEffect::kMatchResult;
}

MatchSoundState::Heard& HeardOf(MatchSoundState& state, std::uint32_t frame) {
  // Frames 32 apart share a slot: frame 40 takes slot 8 over from frame 8. A slot that names
  // another frame is emptied first, so old tags are not compared with the new frame's.
  MatchSoundState::Heard& heard = state.heard[frame % state.heard.size()];
  if (heard.frame != frame) heard = {frame, {}, 0};
  return heard;
}

}  // namespace

std::uint32_t SoundTag(std::uint32_t frame, int owner, SoundEffect effect) {
  static_assert(kSoundEffectCount <= 16, "a sound's name keeps its effect in 4 bits");
  const auto who = static_cast<std::uint32_t>(std::clamp(owner, -1, 1) + 1);
  // The low 4 bits hold the effect, the next 2 the owner plus one and the upper 26 the frame plus
  // one, which keeps frame 0 from giving tag 0. Frame 5, owner 1 and effect 3 give 6 * 64 + 2 * 16
  // + 3 = 419.
  return ((frame & 0x3FFFFFFu) + 1) << 6 | who << 4 | (static_cast<std::uint32_t>(effect) & 15);
}

std::uint32_t BeepIntervalMs(double distance) {
  // A quarter of the distance, held between 90 and 700 ms: 1000 gives 250, below 360 gives 90 and
  // from 2800 up gives 700.
  return static_cast<std::uint32_t>(std::clamp(SaturateToInt(distance / 4), 90, 700));
}

std::vector<SoundEvent> SoundEventsFor(const GameEvents& events, std::uint32_t now,
                                       MatchSoundState& state) {
  std::vector<SoundEvent> sounds;
  // The nearest homing bomb on each ship sets its beat.
  const GameEvent* nearestBomb[2] = {nullptr, nullptr};
  for (const GameEvent& e : events) {
    // Events number the ships from 1 and the arrays here from 0; another number becomes -1, a
    // sound without an owner.
    const int owner = e.ship == 1 || e.ship == 2 ? e.ship - 1 : -1;
    if (e.kind == GameEventKind::kBombHoming && owner >= 0) {
      const GameEvent*& n = nearestBomb[owner];
      // A homing event's strength serves as the bomb's distance, so the smallest is the nearest.
      if (n == nullptr || e.strength < n->strength) n = &e;
    } else if (e.kind == GameEventKind::kBorderDamage && owner >= 0) {
      if (Due(state.lastWarning[owner], now, kWarningEveryMs))
        sounds.push_back({SoundEffect::kBorderWarning, owner, e.x, e.y, 1});
    } else if (const std::optional<SoundEffect> effect = EffectOf(e.kind)) {
      sounds.push_back({*effect, owner, e.x, e.y, 1});
      // The wreck comes apart after the blast.
      if (e.kind == GameEventKind::kShipBreaks)
        sounds.push_back({SoundEffect::kDebris, owner, e.x, e.y, 1});
    }
  }
  // The beeps wait until all events are read: asked bomb by bomb, Due would let the first one
  // listed set the beat even if a nearer one followed.
  for (int i = 0; i < 2; ++i) {
    const GameEvent* bomb = nearestBomb[i];
    if (bomb && Due(state.lastBeep[i], now, BeepIntervalMs(bomb->strength)))
      sounds.push_back({SoundEffect::kHomingBeep, i, bomb->x, bomb->y, 1});
  }
  return sounds;
}

void PlayMatchSound(World& w) {
  MatchSoundState& state = w.readouts.sound;
  const Match& m = w.match;
  const Listeners listeners = ListenersOf(m);
  std::vector<SoundEvent> sounds = SoundEventsFor(m.events, ClockMs(), state);

  // The result, once, when a ship has spent its last life attempt.
  const Ship* a = m.ShipA();
  const Ship* b = m.ShipB();
  const bool decided =
      a != nullptr && b != nullptr && a != b && (a->lifeAttempts <= 0 || b->lifeAttempts <= 0);
  // The result sounds on the change to decided, and can sound again only after a pass that finds
  // the match undecided.
  if (decided && !state.decided) sounds.push_back({SoundEffect::kMatchResult, -1, 0, 0, 1});
  state.decided = decided;
  if (state.frame) {
    MatchSoundState::Heard& heard = HeardOf(state, *state.frame);
    heard.tags.clear();
    // The tag is also written into the event before PlaySounds gets it, so that StopSounds can
    // later name that sound.
    for (SoundEvent& s : sounds)
      if (Named(s.effect)) heard.tags.push_back(s.tag = SoundTag(*state.frame, s.ship, s.effect));
    heard.rumbled = ShipsHit(m.events);
  }
  PlaySounds(sounds, listeners);

  int seat = 0;
  // Seats follow the order of the ship list. A ship that is not thrusting is still set, to 0, so
  // an engine running on the last pass falls silent.
  m.shipList.ForEach([&](const Ship& s) {
    const Player* p = m.FindPlayer(s.playerNumber);
    const bool thrusting = s.isAlive != 0 && p != nullptr && p->actions[PilotAction::kThrust];
    SetEngineSound(seat++, thrusting ? 1.0f : 0.0f, s.xValue, s.yValue, listeners);
  });
  CurrentAudio().Service();
}

void ReplayFrameSound(World& w, std::uint32_t frame) {
  MatchSoundState& state = w.readouts.sound;
  const Match& m = w.match;
  MatchSoundState timed = state;  // the timed cues are the newest frame's: left as they are
  std::vector<SoundEvent> sounds = SoundEventsFor(m.events, ClockMs(), timed);
  std::erase_if(sounds, [](const SoundEvent& s) { return !Named(s.effect); });
  MatchSoundState::Heard& heard = HeardOf(state, frame);
  std::vector<std::uint32_t> tags;
  std::vector<SoundEvent> fresh;
  for (SoundEvent& s : sounds) {
    s.tag = SoundTag(frame, s.ship, s.effect);
    if (std::find(tags.begin(), tags.end(), s.tag) == tags.end()) tags.push_back(s.tag);
    // Compared with the earlier play and not with `tags`, so two sounds that share a tag both
    // start when it is new to the frame.
    if (std::find(heard.tags.begin(), heard.tags.end(), s.tag) == heard.tags.end())
      fresh.push_back(s);
  }
  // Needs the old list, so it runs before the new one replaces it. If the frame had sounded A and
  // B and now has B and C, C starts, A stops and B plays on.
  for (std::uint32_t tag : heard.tags)
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) StopSounds(tag);
  heard.tags = std::move(tags);
  PlaySounds(fresh, ListenersOf(m));
  // A pad that shook stays shaken; one hit only now shakes once.
  const std::uint8_t hit = ShipsHit(m.events);
  RumbleForHits(m.events, heard.rumbled);
  // Bits are added and not cleared, so a hit that one replay drops and a later one brings back
  // still counts as felt.
  heard.rumbled |= hit;
}
