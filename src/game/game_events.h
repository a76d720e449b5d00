// What happened in a frame, as the rules report it: plain values for sound, pad rumble and
// anything else that follows the match, which read them and never write the world. The
// rules append events as things happen; each frame begins with an empty list (BeginFrame).
#pragma once

#include <cstdint>
#include <vector>

enum class GameEventKind : std::uint8_t {
  kLaserPair,        // a ship fired its two laser shots
  kRocketPair,       // a ship released a rocket pair
  kBombReleased,     // a ship released a bomb
  kBombHoming,       // a bomb steered toward `ship`; strength: its distance to it
  kLaserHit,         // `ship` was hit by a laser shot; strength: the life points taken
  kRocketHit,        // ... by a rocket
  kBombHit,          // ... by a bomb
  kProjectilesMeet,  // two projectiles touched and at least one of them ended
  kShipsCollide,     // `ship` was hurt by ramming the other; strength: the life points taken
  kShipBreaks,       // `ship` lost its last life points and broke up
  kRespawn,          // `ship` came back
  kLaserLock,        // `ship`'s laser locked from heat
  kBorderDamage,     // `ship`, beyond the border, lost strength life points
};

struct GameEvent {
  GameEventKind kind = GameEventKind::kLaserPair;
  int ship = 0;  // the ship's number (1 or 2; 0: none), which is its player's
  float x = 0, y = 0;
  float strength = 1;

  bool operator==(const GameEvent&) const = default;
};

using GameEvents = std::vector<GameEvent>;
