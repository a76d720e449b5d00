// The match as one value: everything that decides how a match plays on, and nothing else.
//
// The rules read and change a Match; drawing, sound and statistics only read it. A copy is
// a complete save: the objects (live ones only), the random generator's whole state, the
// clocks and the levels, so restoring a copy and playing the same frames again gives the
// same match. Objects link to each other by number (a ship's and a player's 1 or 2), never
// by address, so a copy stands on its own. What never changes while a match plays (the
// stars, the pictures, the screen's layout) is the Scenery; what only shows the match
// (frame statistics, help) belongs to the program around it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/ammo.h"
#include "game/computer_pilot.h"
#include "game/game_events.h"
#include "game/particle_list.h"
#include "game/player.h"
#include "game/ship.h"
#include "game/tlist.h"
#include "platform/random_generator.h"

constexpr int kDetailMin = 4096;
constexpr int kDetailMax = 65536;

struct Match {
  TList<Player> playerList;  // player 1 first
  TList<Ship> shipList;      // player 1's ship first, player 2's last
  TList<Ammo> ammoList;
  ParticleList particleList;
  RandomGenerator random;  // every random number the rules and the sparks draw
  std::int64_t gameTime = 0;
  std::int64_t frameTime = 0;  // this frame's step in whole ms, after slow motion
  float timeScale = 1.0f;      // 1, or 0.125 in slow motion
  float effectLevel = 1.0f;    // wreck effects, 0 to 1
  int detailLevel = 16384;     // star budget; bursts double at the top
  float lifeAttempts = 0;      // as chosen for the match
  ComputerPilots computerPilots;
  // What happened in the last frame, for sound and rumble to read; BeginFrame empties it. It
  // decides nothing.
  GameEvents events;

  // Player 1's ship is the first of the list, player 2's the last; none in an empty match.
  Ship* ShipA() { return shipList.First(); }
  Ship* ShipB() { return shipList.Last(); }
  const Ship* ShipA() const { return shipList.First(); }
  const Ship* ShipB() const { return shipList.Last(); }
  // The ship or player with that number; none when there is no such one.
  Ship* FindShip(int number);
  const Ship* FindShip(int number) const;
  Player* FindPlayer(int number);
  const Player* FindPlayer(int number) const;

  // The memory a copy of the match holds, in bytes, its lists' items included.
  std::size_t Bytes() const;

  bool operator==(const Match&) const = default;
};

// A 64-bit digest of everything in the match, for comparing matches cheaply: two machines
// in step, or a match against its replay.
std::uint64_t MatchDigest(const Match& match);
