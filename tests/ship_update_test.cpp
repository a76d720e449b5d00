// Ship motion, regrowth, damage, death, the wreck and respawn.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "both_builds.h"
#include "headless_fixture.h"
#include "platform/numeric.h"
#include "test_images.h"

namespace {

class ShipUpdateTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
  }
  size_t Particles() { return world().match.particleList.Count(); }
  // Kills the ship in one update and forgets the particles of its death.
  void Kill(Ship& s) {
    s.lifePoints = 0;
    s.update(world().match, 0);
    ASSERT_EQ(s.isAlive, 0);
    world().match.particleList.Clear();
  }
};

TEST_F(ShipUpdateTest, RocketsAndBombChargeRegrowUpToTheirCeilings) {
  struct Case {
    float rockets, bombs, frameTime, rocketsAfter, bombsAfter;
  } cases[] = {
      {10, 0, 5000, 10.5f, 5000.0f / 30000},  // a salvo per 10 s, a full charge per 30 s
      {15.9f, 0.9f, 10000, 16, 1},            // capped
      {16, 1, 16, 16, 1},
      {3, 0.25f, 0, 3, 0.25f},  // no time, no growth
  };
  Ship& s = ShipA();
  for (const Case& c : cases) {
    s.ammo = {0, c.rockets, c.bombs};
    s.update(world().match, c.frameTime);
    EXPECT_NEAR(s.ammo[kRockets], c.rocketsAfter, 1e-4) << c.rockets << " " << c.frameTime;
    EXPECT_NEAR(s.ammo[kBombs], c.bombsAfter, 1e-4) << c.bombs << " " << c.frameTime;
    EXPECT_EQ(s.ammo[kLaser], 0);  // the laser heat belongs to the controls
  }
}

TEST_F(ShipUpdateTest, BombChargeFillsInThirtySecondsOfFramesAndStaysFull) {
  Ship& s = ShipA();
  s.ammo[kBombs] = 0;
  for (int i = 0; i < 1870; ++i) s.update(world().match, 16);  // 29920 ms
  EXPECT_LT(s.ammo[kBombs], 1);
  for (int i = 0; i < 5; ++i) s.update(world().match, 16);  // 30000 ms
  EXPECT_NEAR(s.ammo[kBombs], 1, 1e-3);
  for (int i = 0; i < 100; ++i) s.update(world().match, 16);
  EXPECT_EQ(s.ammo[kBombs], 1);
  EXPECT_EQ(s.ammo[kRockets], 16);
}

TEST_F(ShipUpdateTest, FlyingShipsAndWrecksDriftAndSpinWithoutLimit) {
  for (int alive : {1, 0}) {
    Ship& s = ShipB();
    s.isAlive = alive;
    s.respawnTimeout = 100000;
    s.xValue = 10, s.yValue = 20, s.angleValue = 30;
    s.xSpeed = 300, s.ySpeed = -40, s.angleSpeed = 90;
    s.speedMax = 1;  // stored, never applied
    s.update(world().match, 500);
    EXPECT_FLOAT_EQ(s.xValue, 160) << alive;
    EXPECT_FLOAT_EQ(s.yValue, 0) << alive;
    EXPECT_FLOAT_EQ(s.angleValue, 75) << alive;
    EXPECT_EQ(s.xSpeed, 300) << alive;
    EXPECT_EQ(s.angleSpeed, 90) << alive;
  }
  Ship& fast = ShipA();
  fast.xValue = 0, fast.xSpeed = 1e6f;
  fast.update(world().match, 1000);
  EXPECT_FLOAT_EQ(fast.xValue, 1e6f);  // far outside the battlefield: nothing stops it here
}

TEST_F(ShipUpdateTest, DiesWhenItsUpdateFindsNoLifePointsLeft) {
  struct Case {
    float lifePoints;
    bool dies;
  } cases[] = {{0, true}, {-300, true}, {0.001f, false}, {1, false}};
  for (const Case& c : cases) {
    ResetWorld();
    MakeWorld();
    Ship& s = ShipA();
    s.lifePoints = c.lifePoints;
    s.update(world().match, 16);
    EXPECT_EQ(s.isAlive, c.dies ? 0 : 1) << c.lifePoints;
    EXPECT_EQ(s.lifeAttempts, c.dies ? 3 : 4) << c.lifePoints;
  }
}

TEST_F(ShipUpdateTest, BadlyHurtShipsSmokeEveryFrame) {
  Ship& s = ShipA();
  s.lifePoints = 512;
  s.update(world().match, 16);
  EXPECT_EQ(Particles(), 0u);
  s.lifePoints = 511.9f;
  s.xValue = 70, s.yValue = -30;
  s.update(world().match, 0);
  // A frame time of 0 still asks for a puff; it comes from the ship's own position.
  ASSERT_GT(Particles(), 0u);
  for (const Particle& p : AllParticles()) EXPECT_LE(std::hypot(p.xValue - 70, p.yValue + 30), 4);
  const size_t before = Particles();
  s.update(world().match, 160);
  EXPECT_GT(Particles(), before + 30);  // the puff grows with the frame time
}

TEST_F(ShipUpdateTest, DamageTakesLifePointsAndBurstsAtTheHitPoint) {
  Ship& s = ShipA();
  s.xSpeed = 100, s.ySpeed = 0;
  s.damage(world().match, 192, -480, 10);
  EXPECT_EQ(s.lifePoints, 808);
  auto sparks = AllParticles();
  ASSERT_GT(sparks.size(), 40u);
  for (const Particle& p : sparks) {
    EXPECT_LE(std::hypot(p.xValue + 480, p.yValue - 10), 4.0001);
    EXPECT_LE(std::hypot(p.xSpeed - 100, p.ySpeed), 63.001);  // the ship's velocity carries them
  }
  s.damage(world().match, 2000, 0, 0);
  EXPECT_EQ(s.lifePoints, -1192);  // no lower limit
  EXPECT_EQ(s.isAlive, 1);         // death waits for the update
}

TEST_F(ShipUpdateTest, DeathLeavesADriftingWreckAndAFireball) {
  Ship& s = ShipA();
  s.xValue = 100, s.yValue = 200, s.xSpeed = 30, s.ySpeed = -20, s.angleSpeed = 45;
  s.lifePoints = -5;
  s.update(world().match, 0);
  EXPECT_EQ(s.isAlive, 0);
  EXPECT_EQ(s.lifePoints, 0);
  EXPECT_EQ(s.lifeAttempts, 3);
  EXPECT_EQ(s.respawnTimeout, 5000);
  EXPECT_EQ(s.xSpeed, 30);
  EXPECT_EQ(s.ySpeed, -20);
  EXPECT_EQ(s.angleSpeed, 45);

  int fireball = 0;
  for (const Particle& p : AllParticles()) {
    EXPECT_LE(std::hypot(p.xValue - 100, p.yValue - 200), 34 * std::sqrt(2.0) + 0.01);
    if (p.colorB == 0 && p.colorR >= 128 && p.colorG < 64 &&
        std::hypot(p.xValue - 100, p.yValue - 200) <= 24.001)
      ++fireball;
  }
  EXPECT_GE(fireball, 1024);
  // The shattered picture adds about one spark per visible pixel of the ship.
  EXPECT_GT(Particles(), 1024u + 500u);

  s.update(world().match, 1000);
  EXPECT_FLOAT_EQ(s.xValue, 130);
  EXPECT_FLOAT_EQ(s.yValue, 180);
}

// The fireball's and the wreck's embers are the sparks the plain formulas make, one by one
// from the same draws: bit for bit, and the generator left where they leave it; on both
// builds.
TEST_F(ShipUpdateTest, EmbersAreThePlainFormulasSparks) {
  const auto ember = [](RandomGenerator& random, const Ship& s, float radius, float speed) {
    const double a = random.Float(0, 360), r = random.Float(0, radius);
    const double b = random.Float(0, 360);
    double v = random.Float(0, speed);
    v *= v;
    const float life = static_cast<float>(random.Int(1000, 10000));
    const float green = static_cast<float>(random.Int(0, 63));
    const float red = static_cast<float>(random.Int(128, 255));
    return Particle::Create(static_cast<float>(s.xValue + CosDeg(a) * r),
                            static_cast<float>(s.yValue + SinDeg(a) * r),
                            static_cast<float>(s.xSpeed + CosDeg(b) * v),
                            static_cast<float>(s.ySpeed + SinDeg(b) * v), red, green, 0, life, 1);
  };
  const struct {
    float x, y, xSpeed, ySpeed, effectLevel;
  } cases[] = {{100, 200, 30, -20, 0}, {0, 0, 0, 0, 1}, {-4096.5f, 77.25f, -300, 0.125f, 1}};
  OnBothBuilds([&] {
    for (const auto& c : cases) {
      ResetWorld();
      MakeWorld();
      Match& match = world().match;
      match.effectLevel = c.effectLevel;
      Ship& s = ShipA();
      s.xValue = c.x, s.yValue = c.y, s.xSpeed = c.xSpeed, s.ySpeed = c.ySpeed, s.lifePoints = 0;
      RandomGenerator random = match.random;
      s.update(match, 0);
      // Before the fireball, the hurt ship's smoke: one spark of six draws.
      for (int k = 0; k < 6; ++k) random.Next();
      const std::vector<Particle> death = AllParticles();
      ASSERT_GT(death.size(), 1025u);
      for (std::size_t i = 1; i <= 1024; ++i)
        ASSERT_EQ(death[i], ember(random, s, s.size / 2, 100)) << c.x << ": ember " << i;
      // The picture's shatter follows; then the wreck's embers, frame by frame, thrown from
      // where the wreck has drifted.
      random = match.random;
      for (int frame = 0; frame < 3; ++frame) {
        match.particleList.Clear();
        s.update(match, 16);
        const std::vector<Particle> wreck = AllParticles();
        ASSERT_EQ(wreck.size(), c.effectLevel >= 1 ? 2u : 1u);
        for (const Particle& p : wreck) EXPECT_EQ(p, ember(random, s, s.size / 8, 8)) << frame;
      }
      EXPECT_TRUE(match.random == random) << c.x;
    }
  });
}

TEST_F(ShipUpdateTest, ThePictureShattersTurnedAsTheShipIs) {
  // A pure blue bar, 10 long and 2 wide, so its sparks are told apart from the fireball's.
  const TImage bar = ImageFromRows({"BBBBBBBBBB", "BBBBBBBBBB"}, {{'B', 0xFF0000FFu}});
  struct Case {
    float angle;
    double halfX, halfY;  // extent of the sparks around the centre
  } cases[] = {{0, 5, 1}, {90, 1, 5}, {-270, 1, 5}, {180, 5, 1}};
  for (const Case& c : cases) {
    ResetWorld();
    MakeWorld();
    Ship& s = ShipA();
    s.image = &bar;
    s.xValue = 0, s.yValue = 0, s.xSpeed = 0, s.ySpeed = 0;
    s.angleValue = c.angle, s.angleSpeed = 0;
    s.lifePoints = 0;
    s.update(world().match, 0);
    int blue = 0;
    for (const Particle& p : AllParticles()) {
      if (p.colorB == 0) continue;
      ++blue;
      EXPECT_EQ(p.colorB, 255);
      EXPECT_LE(std::fabs(p.xValue), c.halfX) << c.angle;
      EXPECT_LE(std::fabs(p.yValue), c.halfY) << c.angle;
      // Each spark flies outward from the centre.
      EXPECT_GE(p.xSpeed * p.xValue, 0);
      EXPECT_GE(p.ySpeed * p.yValue, 0);
      EXPECT_GE(p.fullLife, 100);
      EXPECT_LT(p.fullLife, 10000);
    }
    EXPECT_EQ(blue, 20) << c.angle;
  }
}

// The shatter's sparks are those the turned picture's pixels make one by one: for pictures
// broken up again at an angle asked before (whose shapes are kept), at angles that differ by
// a bit or a sign, and after enough others that the first shapes are no longer kept.
TEST_F(ShipUpdateTest, ShatterSparksAreThoseOfTheTurnedPicturesPixels) {
  const TImage bar = ImageFromRows({"BBBBBBBBBB", "BBBBBBBBBB"}, {{'B', 0xFF0000FFu}});
  const TImage arrow = ImageFromRows({"..R..", ".RGR.", "RGBGR", "..G..", "..B.."},
                                     {{'R', 0xFFFF2010u}, {'G', 0x8010FF20u}, {'B', 0xFF2010FFu}});
  const TImage* ship = ShipA().image;
  const float afterZero = std::nextafter(0.0f, 1.0f);
  const struct {
    const TImage* picture;
    float angle;
  } cases[] = {{&bar, 0},     {&arrow, 33.3f},   {&bar, 0},        {ship, 270},    {&arrow, 33.3f},
               {&bar, -0.0f}, {&bar, afterZero}, {ship, 91.5f},    {&arrow, 1e6f}, {ship, 270},
               {&bar, 0},     {&arrow, 33.3f},   {&arrow, -7.25f}, {&bar, 0}};
  const auto shatter = [](RandomGenerator& random, const Ship& s) {
    const TImage& image = *s.image;
    const int n = SaturateToInt(std::ceil(std::max(image.width, image.height) * std::sqrt(2.0)));
    const TPixmap turned = TurnImage(image, 0, s.angleValue, n);
    std::vector<Particle> sparks;
    for (int py = 0; py < turned.height; ++py)
      for (int px = 0; px < turned.width; ++px) {
        const std::uint32_t c = ReadPixel(turned, px, py) & 0xFFFFFFu;
        if (c == 0) continue;
        const double dx = px - n / 2, dy = py - n / 2;
        double k = random.Float(0, 2);
        k = k * k * k * k;
        double life = random.Float(10, 100);
        life *= life;
        sparks.push_back(Particle::Create(
            static_cast<float>(s.xValue + dx), static_cast<float>(s.yValue + dy),
            static_cast<float>(s.xSpeed + dx * k), static_cast<float>(s.ySpeed + dy * k),
            static_cast<float>(c >> 16), static_cast<float>((c >> 8) & 0xFF),
            static_cast<float>(c & 0xFF), static_cast<float>(life), 1));
      }
    return sparks;
  };
  Match& match = world().match;
  Ship& s = ShipA();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i << ", angle " << cases[i].angle);
    match.particleList.Clear();
    s.image = cases[i].picture;
    s.xValue = 10.5f * static_cast<float>(i), s.yValue = -3, s.xSpeed = 7, s.ySpeed = -2.5f;
    s.angleValue = cases[i].angle, s.angleSpeed = 0;
    s.isAlive = 1, s.lifePoints = 0;
    RandomGenerator random = match.random;
    s.update(match, 0);
    // The hurt ship's smoke (one spark of six draws) and the fireball (1,024 of seven) come
    // first, the wreck's first embers (seven draws each) last.
    for (int k = 0; k < 6 + 7 * 1024; ++k) random.Next();
    const std::vector<Particle> expected = shatter(random, s);
    const std::size_t embers = match.effectLevel >= 1 ? 2 : 1;
    for (std::size_t k = 0; k < 7 * embers; ++k) random.Next();
    const std::vector<Particle> death = AllParticles();
    ASSERT_EQ(death.size(), 1 + 1024 + expected.size() + embers);
    for (std::size_t j = 0; j < expected.size(); ++j)
      ASSERT_EQ(death[1 + 1024 + j], expected[j]) << "spark " << j;
    EXPECT_TRUE(match.random == random);
  }
}

TEST_F(ShipUpdateTest, WrecksRespawnAtTheirStartPointAfterFiveSeconds) {
  for (int which : {0, 1}) {
    ResetWorld();
    MakeWorld();
    Ship& s = which == 0 ? ShipA() : ShipB();
    const TImage* image = s.image;
    s.ammo = {4000, 10, 0.9f};
    s.ammoUseTime = {123, 456, 789};
    s.xSpeed = 50, s.angleSpeed = 20, s.angleValue = 10;
    Kill(s);
    s.update(world().match, 4999);
    EXPECT_EQ(s.isAlive, 0);
    EXPECT_NEAR(s.ammo[kRockets], 10.4999, 1e-3);  // rockets regrow in the wreck too
    s.update(world().match, 1);
    ASSERT_EQ(s.isAlive, 1);
    EXPECT_EQ(s.xValue, which == 0 ? -500 : 500);
    EXPECT_EQ(s.yValue, 0);
    EXPECT_EQ(s.angleValue, 270);
    EXPECT_EQ(s.xSpeed, 0);
    EXPECT_EQ(s.ySpeed, 0);
    EXPECT_EQ(s.angleSpeed, 0);
    EXPECT_EQ(s.angleAccel, 200);  // brisker than at the start of the match
    EXPECT_EQ(s.acceleration, 50);
    EXPECT_EQ(s.lifePoints, 1000);
    EXPECT_EQ(s.lifeAttempts, 3);
    EXPECT_EQ(s.ammo[kLaser], 0);
    EXPECT_EQ(s.ammo[kRockets], 16);
    EXPECT_EQ(s.ammo[kBombs], 0.5f);
    EXPECT_EQ(s.ammoUseTime[kRockets], 456);
    EXPECT_EQ(s.image, image);
  }
}

TEST_F(ShipUpdateTest, TheLastLifeEndsInAWreckThatFallsSilent) {
  Ship& s = ShipB();
  s.lifeAttempts = 1;
  Kill(s);
  EXPECT_EQ(s.lifeAttempts, 0);
  s.update(world().match, 4000);
  EXPECT_GT(Particles(), 0u);  // still smouldering
  s.update(world().match, 1000);
  world().match.particleList.Clear();
  for (int i = 0; i < 100; ++i) s.update(world().match, 100);
  EXPECT_EQ(s.isAlive, 0);
  EXPECT_EQ(Particles(), 0u);
  EXPECT_LT(s.respawnTimeout, -9000);
}

TEST_F(ShipUpdateTest, AWreckTakesNoLastingDamage) {
  Ship& s = ShipA();
  Kill(s);
  s.damage(world().match, 300, s.xValue, s.yValue);
  EXPECT_GT(Particles(), 0u);  // the blow still shows
  s.update(world().match, 16);
  EXPECT_EQ(s.lifePoints, 0);
  EXPECT_EQ(s.lifeAttempts, 3);  // and is not a second death
}

TEST_F(ShipUpdateTest, WrecksSmoulderMoreAtFullEffects) {
  struct Case {
    float effectLevel;
    size_t perFrame;
  } cases[] = {{0, 1}, {0.99f, 1}, {1, 2}};
  for (const Case& c : cases) {
    ResetWorld();
    MakeWorld();
    world().match.effectLevel = c.effectLevel;
    Ship& s = ShipA();
    s.xSpeed = 0, s.ySpeed = 0;
    Kill(s);
    s.update(world().match, 16);
    EXPECT_EQ(Particles(), c.perFrame) << c.effectLevel;
    for (const Particle& p : AllParticles()) {
      EXPECT_LE(std::hypot(p.xValue - s.xValue, p.yValue - s.yValue), 6.001);
      EXPECT_LE(std::hypot(p.xSpeed, p.ySpeed), 64.001);
      EXPECT_EQ(p.shedsTrail, 1);
    }
  }
}

TEST_F(ShipUpdateTest, UpdateListMovesEveryShip) {
  ShipA().xSpeed = 100;
  ShipB().xSpeed = -100;
  Ship::updateList(world().match, 1000);
  EXPECT_EQ(ShipA().xValue, -400);
  EXPECT_EQ(ShipB().xValue, 400);
}

TEST_F(ShipUpdateTest, ExtremeValuesStayDefined) {
  Ship& s = ShipA();
  s.lifeAttempts = INT_MIN;
  s.number = INT_MAX;
  s.xSpeed = 3e38f, s.angleSpeed = -3e38f;
  s.lifePoints = 0;
  s.update(world().match, 10000000);
  EXPECT_EQ(s.isAlive, 0);
  EXPECT_EQ(s.lifeAttempts, INT_MIN);
  s.lifeAttempts = 5;
  s.update(world().match, 10000000);
  EXPECT_EQ(s.isAlive, 1);
  EXPECT_GT(s.xValue, 2e12f);  // number x 1000 - 1500, without overflow

  // A ship turned to an infinite angle still dies, shatters and comes back.
  Ship& b = ShipB();
  b.angleValue = INFINITY;
  b.lifePoints = 0;
  b.update(world().match, 16);
  EXPECT_EQ(b.isAlive, 0);
  b.damage(world().match, INFINITY, NAN, 0);
  b.update(world().match, std::numeric_limits<float>::max());
  EXPECT_EQ(b.isAlive, 1);
  EXPECT_EQ(b.xValue, 500);
}

}  // namespace
