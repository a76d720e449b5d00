// One person at the keyboard: the ship they fly, their half of the screen and their keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/pilot_actions.h"
#include "game/tlist.h"

class RingCache;

class Ship;
struct Match;
struct Scenery;

// A player's half of the screen: the half-open rectangle [X1, X2) x [Y1, Y2), its size
// XD x YD and its centre X0, Y0.
struct ViewRect {
  float viewportXD = 0;
  float viewportYD = 0;
  float viewportX0 = 0;
  float viewportY0 = 0;
  float viewportX1 = 0;
  float viewportY1 = 0;
  float viewportX2 = 0;
  float viewportY2 = 0;
  bool operator==(const ViewRect&) const = default;
};

// A player's view with its camera fixed on a point (the followed ship): world to screen.
class Camera : public ViewRect {
 public:
  float followX = 0;  // the point at the view's centre
  float followY = 0;

  // The Z forms divide the offset from the followed point by a depth for parallax.
  float convertX(float x) const;
  float convertY(float y) const;
  float convertXZ(float x, float z) const;
  float convertYZ(float y, float z) const;
  // Whether a screen point lies strictly inside the view: points on its edges are outside.
  bool insideView(double sx, double sy) const {
    return viewportX1 < sx && sx < viewportX2 && viewportY1 < sy && sy < viewportY2;
  }
  struct ScreenPoint {
    int x, y;
  };
  // Where an object at (x, y), at depth z for parallax, is drawn in this view, in whole
  // pixels; none when that point lies outside the view, which alone decides whether the
  // object is drawn.
  std::optional<ScreenPoint> viewPoint(float x, float y, float z = 1) const;
};

// One person at the keyboard: the ship they fly, their half of the screen and their keys.
class Player : public ViewRect {
 public:
  std::string name;
  std::int32_t number = 0;      // 1 or 2
  std::int32_t shipNumber = 0;  // the ship flown; 0 before world setup gives it one
  std::uint8_t keyAccel = 0;
  std::uint8_t keyDecel = 0;  // "CENTERING": brakes the rotation
  std::uint8_t keyRotateACW = 0;
  std::uint8_t keyRotateCCW = 0;
  std::uint8_t keyLazer = 0;
  std::uint8_t keyRockets = 0;
  std::uint8_t keyBombs = 0;
  // What the pilot asks of the ship this frame; set before update from the keys above (and
  // whatever else flies this player).
  PilotActions actions;

  static Player Create(const std::string& name, float x1, float y1, float x2, float y2,
                       std::uint8_t keyAccel, std::uint8_t keyDecel, std::uint8_t keyRotateACW,
                       std::uint8_t keyRotateCCW, std::uint8_t keyLazer, std::uint8_t keyRockets,
                       std::uint8_t keyBombs);

  // This player's view with the camera on that ship.
  Camera camera(const Ship& followed) const;

  // Draws this player's view of the match into its rectangle; called once per frame after
  // Cls.
  void draw(const Match& match, Scenery& scenery) const;
  static void drawList(const Match& match, Scenery& scenery);

  // Turns this player's actions into steering and weapon release for one frame.
  void update(Match& match, float frameTime) const;
  static void updateList(Match& match, float frameTime);

  bool operator==(const Player&) const = default;
};

// The seven key bindings with the names the help table and the key-binding screens show,
// in the order the screens ask for them.
struct KeyAction {
  const char* name;
  std::uint8_t Player::*key;
};
inline constexpr KeyAction kKeyActions[kPilotActionCount] = {
    {"ACCELERATION", &Player::keyAccel},
    {"CENTERING", &Player::keyDecel},
    {"ROTATE ANTICLOCKWISE", &Player::keyRotateACW},
    {"ROTATE CLOCKWISE", &Player::keyRotateCCW},
    {"LASER", &Player::keyLazer},
    {"ROCKET", &Player::keyRockets},
    {"BOMB", &Player::keyBombs},
};

// The actions that this player's bound keys hold down now.
PilotActions HeldKeyActions(const Player& player);
// The actions of players 1 and 2 (the first two of the list) from their held keys and the
// pads that fly them, for GiveActions.
std::array<PilotActions, 2> ReadPilotActions(const TList<Player>& players);

// A ring of single points around (x, y) in the current colour and alpha, one every pixel
// of arc; drawn from the cache's pixel runs, which blend as the points would.
void plotCircle(RingCache& rings, float x, float y, float r);
