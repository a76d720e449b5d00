/*
 * Builds a player's half of the screen and maps world positions into it. Create derives size and
 * centre from two corners; camera copies that rectangle and adds the ship's position at the time
 * of the call. viewPoint then runs the parallax conversions, rounds to whole pixels and drops what
 * falls outside.
 */
#include "game/player.h"

#include "game/ship.h"
#include "platform/numeric.h"

Player Player::Create(const std::string& name, float x1, float y1, float x2, float y2,
                      std::uint8_t keyAccel, std::uint8_t keyDecel, std::uint8_t keyRotateACW,
                      std::uint8_t keyRotateCCW, std::uint8_t keyLazer, std::uint8_t keyRockets,
                      std::uint8_t keyBombs) {
  Player p;
  p.name = name;
  p.viewportX1 = x1, p.viewportY1 = y1, p.viewportX2 = x2, p.viewportY2 = y2;
  p.viewportXD = p.viewportX2 - p.viewportX1;
  p.viewportYD = p.viewportY2 - p.viewportY1;
  // Corners at x 640 and 1280 give a width of 640 and a centre of 960.
  p.viewportX0 = static_cast<float>(p.viewportX1 + p.viewportXD / 2.0);
  p.viewportY0 = static_cast<float>(p.viewportY1 + p.viewportYD / 2.0);
  p.keyAccel = keyAccel, p.keyDecel = keyDecel;
  p.keyRotateACW = keyRotateACW, p.keyRotateCCW = keyRotateCCW;
  p.keyLazer = keyLazer, p.keyRockets = keyRockets, p.keyBombs = keyBombs;
  return p;
}

Camera Player::camera(const Ship& followed) const {
  Camera view;
  static_cast<ViewRect&>(view) = *this;
  view.followX = followed.xValue, view.followY = followed.yValue;
  return view;
}

std::optional<Camera::ScreenPoint> Camera::viewPoint(float x, float y, float z) const {
  const ScreenPoint p{SaturateToInt(convertXZ(x, z)), SaturateToInt(convertYZ(y, z))};
  if (!insideView(p.x, p.y)) return std::nullopt;
  return p;
}

float Camera::convertX(float x) const {
  return static_cast<float>(static_cast<double>(x) - followX + viewportX0);
}

float Camera::convertY(float y) const {
  return static_cast<float>(static_cast<double>(y) - followY + viewportY0);
}

// Only the offset is divided, so the followed point stays at the centre at each nonzero depth: an
// offset of 100 at z 2 lands 50 pixels away.
float Camera::convertXZ(float x, float z) const {
  return static_cast<float>((static_cast<double>(x) - followX) / z + viewportX0);
}

float Camera::convertYZ(float y, float z) const {
  return static_cast<float>((static_cast<double>(y) - followY) / z + viewportY0);
}
