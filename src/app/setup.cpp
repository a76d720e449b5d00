/*
 * Fills the current world for a match: screen layout, pictures, stars, then two players with a
 * ship each. SetupWorld needs an open display, whose size it reads, and runs ComputeGeometry first
 * because the players' views take their height from it. Stars, players and ships are appended to
 * the world's lists, so a world that already holds a match would end up with both.
 */
#include "app/setup.h"

#include <algorithm>

#include "app/world.h"
#include "game/star_index.h"
#include "platform/key_codes.h"
#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/random_generator.h"

namespace {

// The stars are drawn from the match's generator, before the match plays.
void CreateStars(Scenery& w, RandomGenerator& random) {
  // The draw from 0 to 6 picks a row, so the bounds and the number of rows must change together.
  static constexpr std::uint8_t kTints[7][3] = {
      {127, 127, 127}, {127, 0, 0}, {127, 63, 0}, {127, 127, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i <= 65536; ++i) {
    // Each draw is a statement of its own, which fixes their order: colour, depth, x, y, frame.
    // Reordering them would give other stars for the same seed.
    int c = random.Int(0, 6);
    float z = random.Float(1, 16);
    // Spread in proportion to depth: at z = 16 a star may lie up to 16 field widths to either side
    // of the origin.
    double x = static_cast<double>(random.Float(static_cast<float>(-w.fieldWidth),
                                                static_cast<float>(w.fieldWidth))) *
               z;
    double y = static_cast<double>(random.Float(static_cast<float>(-w.fieldHeight),
                                                static_cast<float>(w.fieldHeight))) *
               z;
    int frame = random.Int(0, 15);
    w.starList.AddLast(Star::Create(SaturateToInt(x), SaturateToInt(y), SaturateToInt(z),
                                    kTints[c][0], kTints[c][1], kTints[c][2],
                                    static_cast<std::uint8_t>(frame)));
  }
  // Indexed now, while the match is set up, rather than on its first frame, which it would
  // otherwise hold up for several milliseconds.
  w.starIndex.Build(w.starList);
}

struct PlayerSetup {
  const char* name;
  const char* shipName;
  const char* picture;
  std::uint8_t keys[7];
};

constexpr PlayerSetup kPlayers[2] = {
    {"PLAYER 1",
     "Star - 2br",
     "img\\ships\\ship_01br.png",
     {kKeyW, kKeyS, kKeyA, kKeyD, kKeyB, kKeyN, kKeyM}},
    {"PLAYER 2",
     "Star - 2rb",
     "img\\ships\\ship_01rb.png",
     {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyPad1, kKeyPad2, kKeyPad3}},
};

}  // namespace

// The view gets half the width, but leaves at least 200 pixels below it. For 1024x768 it is
// min(512, 568) = 512 high; the strip is 256, so the minimap runs from x 384 to 640 and y 512 to
// 768, a square.
void ComputeGeometry(Scenery& w, int screenWidth, int screenHeight) {
  w.screenWidth = screenWidth;
  w.screenHeight = screenHeight;
  w.viewHeight = std::min(screenWidth / 2, screenHeight - 200);
  int strip = screenHeight - w.viewHeight;
  w.minimapX0 = screenWidth / 2 - strip / 2;
  w.minimapY0 = w.viewHeight;
  w.minimapX1 = screenWidth / 2 + strip / 2;
  w.minimapY1 = screenHeight;
  // A degenerate display (thinner than the panel) still gets a usable, if odd, scale.
  w.minimapScaleX = w.fieldWidth / std::max(1, w.minimapX1 - w.minimapX0);
  w.minimapScaleY = w.fieldHeight / std::max(1, w.minimapY1 - w.minimapY0);
}

void SetupWorld(float lifeAttempts) {
  Match& m = world().match;
  Scenery& w = world().scenery;
  ComputeGeometry(w, DisplayWidth(), DisplayHeight());
  w.starsImage = LoadEmbeddedImage("img\\stars.png", 8, 8, 0, 16);
  w.ammoImage = LoadEmbeddedImage("img\\ammo.png", 16, 16, 0, 4);
  CreateStars(w, m.random);
  m.lifeAttempts = lifeAttempts;

  const float half = static_cast<float>(w.screenWidth / 2);
  const float left[2] = {0, half}, right[2] = {half, static_cast<float>(w.screenWidth)};
  for (int i = 0; i < 2; ++i) {
    const PlayerSetup& s = kPlayers[i];
    const std::uint8_t* k = s.keys;
    Player& player = m.playerList.AddLast(Player::Create(s.name, left[i], 0, right[i],
                                                         static_cast<float>(w.viewHeight), k[0],
                                                         k[1], k[2], k[3], k[4], k[5], k[6]));
    w.shipImages[i] = LoadEmbeddedImage(s.picture);
    const ShipDrive& d = kStartDrive;
    player.number = i + 1;
    player.shipNumber = i + 1;
    // The ship is given the address of its picture in the scenery, so that picture must stay in
    // place as long as the ship is used.
    m.shipList.AddLast(Ship::Create(s.shipName, player.number, i + 1, ShipStartX(i + 1),
                                    kShipStartY, kShipStartAngle, d.acceleration, d.angleAccel,
                                    d.speedMax, &w.shipImages[i], kShipLifePoints, lifeAttempts));
  }
  // Read last, so that the time spent loading is not counted into the first frame.
  world().readouts.lastFrameTime = ClockMs();
  ClearKeyState();
}
