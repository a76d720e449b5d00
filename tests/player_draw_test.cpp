// What a player's view puts on the screen: border dots and texts, markers, ships,
// projectiles, the faint marker ring and the frame.
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/panel.h"
#include "headless_fixture.h"
#include "platform/numeric.h"

namespace {

constexpr Argb kRingGrey = 0x202020;

class PlayerDrawTest : public HeadlessTest {
 protected:
  void Build(int width = 1024, int height = 768) {
    ResetWorld();  // cases in a loop each get a world of their own
    MakeWorld(width, height);
    world().scenery.starList.Clear();  // a black backdrop keeps the pixels readable
  }
  Player& P1() { return *world().match.playerList.First(); }
  Player& P2() { return *world().match.playerList.Last(); }

  // The screen as the frame loop hands it to the views.
  void ClearScreen() {
    SetViewport(0, 0, world().scenery.screenWidth, world().scenery.screenHeight);
    SetBlend(3);
    SetAlpha(1);
    SetColor(255, 255, 255);
    SetDrawAngle(0);
    Cls();
  }
  // The player's view of the match with only these ships and projectiles in it. The camera
  // still follows the player's ship, kept in the list as a wreck where it is not there, which
  // no view draws or marks.
  void DrawView(const Player& p, const TList<Ship>& ships, const TList<Ammo>& ammo) {
    Match shown = world().match;
    shown.shipList = ships;
    shown.ammoList = ammo;
    if (shown.FindShip(p.shipNumber) == nullptr) {
      Ship followed = *world().match.FindShip(p.shipNumber);
      followed.isAlive = 0;
      shown.shipList.AddLast(followed);
    }
    p.draw(shown, world().scenery);
  }
  void DrawView(const Player& p) { p.draw(world().match, world().scenery); }
  Camera ViewOf(const Player& p) const { return p.camera(*world().match.FindShip(p.shipNumber)); }

  int CountLit(Box b) const { return static_cast<int>(Pixels(b).size()) - CountColour(b, kBlack); }

  struct Text {
    std::string text;
    float x, y;
    Argb colour;
  };
  // Texts printed in the mask mode with the faint ring of `p` drawn over them, as a view
  // draws its markers and border texts, on a cleared screen.
  std::vector<Argb> ExpectedTexts(const Player& p, const std::vector<Text>& texts, Box box) {
    ClearScreen();
    SetBlend(1);
    for (const Text& t : texts) {
      SetColor((t.colour >> 16) & 0xFF, (t.colour >> 8) & 0xFF, t.colour & 0xFF);
      PrintText(t.text, t.x, t.y);
    }
    SetBlend(3);
    SetColor(255, 255, 255);
    SetAlpha(0.125f);
    plotCircle(world().scenery.rings, p.viewportX0, p.viewportY0, 100);
    plotCircle(world().scenery.rings, p.viewportX0, p.viewportY0, 200);
    SetAlpha(1);
    return Pixels(box);
  }
  std::vector<Argb> ExpectedMarker(const Player& p, const std::string& text, float x, float y,
                                   Argb colour, Box box) {
    return ExpectedTexts(p, {{text, x, y, colour}}, box);
  }
};

// ---- Markers -------------------------------------------------------------------------

struct ProjectileMarkerCase {
  int width, height, player;  // player 0 or 1
  std::uint8_t kind;
  float dx, dy;  // projectile offset from the viewing ship
  int x, y;      // where the "+" cell starts
  Argb colour;
};

TEST_F(PlayerDrawTest, ProjectileMarkersSitAtTheirPlaceInTheBandInTheKindsColour) {
  const ProjectileMarkerCase cases[] = {
      {1024, 768, 0, 0, 800, 0, 256 + 146, 256 - 5, kBlue},    // 800 right: radius 150
      {1024, 768, 0, 1, 0, 0, 256 + 96, 256 - 5, kGreen},      // on the ship: angle 0, radius 100
      {1024, 768, 0, 2, 0, -10000, 252, 51, kYellow},          // far above: radius 200
      {1024, 768, 0, 0, -1600, 0, 256 - 204, 251, kBlue},      // 1600 left: radius 200 exactly
      {1440, 900, 1, 1, 800, 0, 1080 + 146, 350 - 5, kGreen},  // the right-hand view
      {1440, 900, 1, 0, 0, 400, 1080 - 4, 350 + 125 - 5, kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " player " << c.player
                                    << " kind " << int(c.kind) << " at " << c.dx << "," << c.dy);
    Build(c.width, c.height);
    Player& p = c.player == 0 ? P1() : P2();
    TList<Ship> noShips;
    TList<Ammo> ammo;
    ammo.AddLast(Ammo::Create(world().match.random, ViewOf(p).followX + c.dx,
                              ViewOf(p).followY + c.dy, 0, 0, 0, c.kind));
    const Box box{c.x - 6, c.y - 6, 20, 28};
    std::vector<Argb> expected = ExpectedMarker(p, "+", c.x, c.y, c.colour, box);
    ASSERT_GT(CountColour(box, c.colour), 0);
    ClearScreen();
    DrawView(p, noShips, ammo);
    EXPECT_EQ(Pixels(box), expected);
  }
}

TEST_F(PlayerDrawTest, OnlyLivingOtherShipsGetANumberMarker) {
  Build();
  Ship& a = ShipA();
  Ship& b = ShipB();
  b.xValue = a.xValue + 800, b.yValue = a.yValue;  // outside view 1, marker at radius 150
  const Box markerB{403 - 6, 251 - 6, 20, 28};
  const Box markerA{353 - 6, 251 - 6, 20, 28};  // where the own ship's marker would go
  std::vector<Argb> expected = ExpectedMarker(P1(), "2", 403, 251, kWhite, markerB);
  ASSERT_GT(CountColour(markerB, kWhite), 0);

  ClearScreen();
  DrawView(P1());
  EXPECT_EQ(Pixels(markerB), expected);
  EXPECT_EQ(Pixels(markerA), ExpectedMarker(P1(), "", 0, 0, kWhite, markerA));

  b.isAlive = 0;
  ClearScreen();
  DrawView(P1());
  EXPECT_EQ(CountColour(markerB, kWhite), 0);
}

// ---- Ships and projectiles -------------------------------------------------------------

TEST_F(PlayerDrawTest, AWreckIsNeverDrawnEvenInTheMiddleOfTheView) {
  Build();
  Ship& b = ShipB();
  b.xValue = ShipA().xValue + 150, b.yValue = ShipA().yValue + 50;
  const Box around{382, 282, 48, 48};  // B's picture at (406, 306), clear of both rings
  ClearScreen();
  DrawView(P1());
  EXPECT_GT(CountLit(around), 100);
  b.isAlive = 0;
  ClearScreen();
  DrawView(P1());
  EXPECT_EQ(CountLit(around), 0);
}

TEST_F(PlayerDrawTest, AShipIsDrawnOnlyWhenItsCentreIsStrictlyInsideTheView) {
  Build();
  const Player& p2 = P2();  // x from 512; centre 768 is B at x = 500
  struct Case {
    float x, y;  // ship A's world position
    bool drawn;
  } cases[] = {
      {244, 0, false},     // centre exactly on the left edge, column 512
      {244.9f, 0, false},  // truncated onto the edge
      {245, 0, true},      // one column inside
      {500, -256, false},  // on the top edge
      {500, -255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ShipA().xValue = c.x, ShipA().yValue = c.y;
    ClearScreen();
    SetViewport(512, 0, 512, 512);
    const Camera view2 = ViewOf(p2);
    Ship::drawList(world().match.shipList, view2);
    const int sx = static_cast<int>(view2.convertX(c.x)),
              sy = static_cast<int>(view2.convertY(c.y));
    const int lit = CountLit({sx - 30, sy - 30, 60, 60});
    if (c.drawn)
      EXPECT_GT(lit, 100);
    else
      EXPECT_EQ(lit, 0);
  }
}

TEST_F(PlayerDrawTest, AProjectileIsDrawnOnlyWhenItsCentreIsStrictlyInsideTheView) {
  Build();
  const Camera view1 = ViewOf(P1());  // x 0..511, centre (256, 256) is A at (-500, 0)
  struct Case {
    float x, y;
    bool drawn;
  } cases[] = {
      {-244, 0, false},     // column 512: just outside, though half its frame would show
      {-245, 0, true},      // column 511
      {-500, -256, false},  // row 0: on the top edge
      {-500, -255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    TList<Ammo> ammo;
    ammo.AddLast(Ammo::Create(world().match.random, c.x, c.y, 0, 0, 0, 0));
    ClearScreen();
    SetViewport(0, 0, 512, 512);
    Ammo::drawList(ammo, view1, world().scenery.ammoImage);
    const int lit = CountColour({0, 0, 512, 512}, kBlue);
    if (c.drawn)
      EXPECT_GT(lit, 0);
    else
      EXPECT_EQ(lit, 0);
  }
}

TEST_F(PlayerDrawTest, AProjectileIsTurnedToItsHeading) {
  Build();
  for (float angle : {0.0f, 90.0f}) {
    TList<Ammo> ammo;
    ammo.AddLast(Ammo::Create(world().match.random, -400, 0, angle, 0, 0, 0));  // screen (356, 256)
    ClearScreen();
    Ammo::drawList(ammo, ViewOf(P1()), world().scenery.ammoImage);
    int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
    for (int y = 236; y < 276; ++y)
      for (int x = 336; x < 376; ++x)
        if (PixelAt(x, y) != kBlack)
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_LE(x0, x1);
    const int wide = x1 - x0 + 1, tall = y1 - y0 + 1;
    if (angle == 0)
      EXPECT_GT(wide, 3 * tall);
    else
      EXPECT_GT(tall, 3 * wide);
  }
}

// ---- Border texts and dots ------------------------------------------------------------

TEST_F(PlayerDrawTest, BorderTextsAppearBeyondTheirLinesOnly) {
  struct Case {
    float x, y;
    bool warning, danger;
  } cases[] = {
      {-3072, 0, false, false},     {-3072.5f, 0, true, false},   {-5000, 0, true, true},
      {-500, 3072.5f, true, false}, {-500, -4096.5f, true, true}, {-4096, 4096, true, false},
  };
  Build();
  const Box texts{16, 64, 240, 32};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::vector<Text> shown;
    if (c.warning) shown.push_back({"WARNING: BORDER OF BATTLEFIELD", 16, 64, kYellow});
    if (c.danger) shown.push_back({"DANGER: BORDER OF BATTLEFIELD", 16, 80, kRed});
    std::vector<Argb> expected = ExpectedTexts(P1(), shown, texts);
    ShipA().xValue = c.x, ShipA().yValue = c.y;
    ClearScreen();
    DrawView(P1());
    std::vector<Argb> actual = Pixels(texts);
    for (size_t i = 0; i < actual.size(); ++i)
      if (actual[i] != expected[i]) {
        ADD_FAILURE() << "pixel " << texts.x + i % texts.width << "," << texts.y + i / texts.width
                      << " is " << std::hex << actual[i] << ", expected " << expected[i];
        break;
      }
  }
}

TEST_F(PlayerDrawTest, BorderDotsStayOnTheBattlefieldWhileTheViewScrolls) {
  Build();
  Ship& a = ShipA();
  a.xValue = -4000;  // the border's left side at column 160, every 8 world units
  for (float shipY : {0.0f, 3.0f, -5.0f, 13.0f, 1000.0f}) {
    SCOPED_TRACE(shipY);
    a.yValue = shipY;
    ClearScreen();
    DrawView(P1());
    std::set<int> expected;
    for (int y = 1; y < 511; ++y)
      if ((y - 256 + static_cast<int>(shipY)) % 8 == 0) expected.insert(y);
    std::set<int> rows;
    for (int y = 1; y < 511; ++y)
      if (PixelAt(160, y) == kWhite) rows.insert(y);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(CountColour({161, 1, 40, 510}, kWhite), 0);  // nothing beside the column
  }
}

TEST_F(PlayerDrawTest, ACornerInViewGivesOneSideOfEachDirection) {
  Build();
  ShipA().xValue = -4000, ShipA().yValue = -4000;  // the corner at (160, 160)
  ClearScreen();
  DrawView(P1());
  EXPECT_EQ(PixelAt(160, 160), kWhite);
  for (int k = 1; k * 8 < 350; ++k) {
    EXPECT_EQ(PixelAt(160, 160 + 8 * k), kWhite) << k;
    EXPECT_EQ(PixelAt(160 + 8 * k, 160), kWhite) << k;
  }
  EXPECT_EQ(CountColour({1, 1, 159, 159}, kWhite), 0);  // nothing outside the battlefield
}

TEST_F(PlayerDrawTest, OnlyTheLeftAndTopSidesAreDrawnWhenBothAreInView) {
  Build();
  ShipA().xValue = 0, ShipA().yValue = 0;
  // A view 8000 wide: the warning square's left side falls off screen at -6072 and its
  // right side would land on column 72.
  Player wide = Player::Create("WIDE", -7000, 0, 1000, 512, 0, 0, 0, 0, 0, 0, 0);
  wide.shipNumber = ShipA().number;
  TList<Ship> noShips;
  TList<Ammo> noAmmo;
  ClearScreen();
  DrawView(wide, noShips, noAmmo);
  EXPECT_EQ(CountColour({72, 1, 1, 510}, kWhite), 0);

  // A view 8000 tall: the top side is off screen, the bottom one would be row 72.
  Player tall = Player::Create("TALL", 0, -7000, 512, 1000, 0, 0, 0, 0, 0, 0, 0);
  tall.shipNumber = ShipA().number;
  ClearScreen();
  DrawView(tall, noShips, noAmmo);
  EXPECT_EQ(CountColour({1, 72, 510, 1}, kWhite), 0);

  // With only the right side in view, that one is drawn.
  ShipA().xValue = 3000;  // right side at column 328
  ClearScreen();
  DrawView(P1(), noShips, noAmmo);
  EXPECT_EQ(PixelAt(328, 256), kWhite);
}

// ---- Ring and frame ------------------------------------------------------------------

TEST_F(PlayerDrawTest, PlotCircleDrawsAClosedRingOfTheGivenRadius) {
  Build();
  for (float r : {100.0f, 200.0f, 7.0f}) {
    SCOPED_TRACE(r);
    ClearScreen();
    SetBlend(1);
    plotCircle(world().scenery.rings, 400, 300, r);
    EXPECT_EQ(PixelAt(400, static_cast<int>(300 + r)), kWhite);  // the first point, angle 0
    int lit = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        if (PixelAt(x, y) != kWhite) continue;
        ++lit;
        const double d = std::hypot(x + 0.5 - 400, y + 0.5 - 300);
        EXPECT_NEAR(d, r, 1.0) << x << "," << y;
      }
    for (int deg = 0; deg < 360; deg += 3) {  // no gap anywhere around
      const int x = static_cast<int>(std::floor(400 + SinDeg(deg) * r));
      const int y = static_cast<int>(std::floor(300 + CosDeg(deg) * r));
      bool near = false;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) near = near || PixelAt(x + i, y + j) == kWhite;
      EXPECT_TRUE(near) << deg;
    }
    EXPECT_GT(lit, 4 * r);
  }
}

TEST_F(PlayerDrawTest, PlotCircleEndsForRadiiWithoutAUsableStep) {
  Build();
  ClearScreen();
  plotCircle(world().scenery.rings, 100, 100, -50);  // a negative step would never reach 360
  plotCircle(world().scenery.rings, 100, 100, NAN);
  plotCircle(world().scenery.rings, 100, 100, 1e12f);  // a step that vanishes against the angle
  plotCircle(world().scenery.rings, 100, 100, 0);
  EXPECT_EQ(PixelAt(100, 50), kWhite);  // the negative radius still plots its first point
}

TEST_F(PlayerDrawTest, TheViewIsFramedOnItsOutermostPixelsAndRingedFaintly) {
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{1440, 900}}) {
    Build(width, height);
    for (int i = 0; i < 2; ++i) {
      Player& p = i == 0 ? P1() : P2();
      SCOPED_TRACE(testing::Message() << width << "x" << height << " player " << i + 1);
      const int x1 = static_cast<int>(p.viewportX1), x2 = static_cast<int>(p.viewportX2);
      const int y2 = static_cast<int>(p.viewportY2);
      const int x0 = static_cast<int>(p.viewportX0), y0 = static_cast<int>(p.viewportY0);
      ClearScreen();
      DrawView(p);
      for (int x = x1; x < x2; ++x) {
        ASSERT_EQ(PixelAt(x, 0), kWhite) << x;
        ASSERT_EQ(PixelAt(x, y2 - 1), kWhite) << x;
        if (x > x1 && x < x2 - 1) {
          ASSERT_EQ(PixelAt(x, 1), kBlack) << x;
        }
      }
      for (int y = 0; y < y2; ++y) {
        ASSERT_EQ(PixelAt(x1, y), kWhite) << y;
        ASSERT_EQ(PixelAt(x2 - 1, y), kWhite) << y;
      }
      // Nothing spills into the other view or the panel.
      EXPECT_EQ(CountLit({x1 == 0 ? x2 : 0, 0, width - (x2 - x1), height}), 0);
      EXPECT_EQ(CountLit({0, y2, width, height - y2}), 0);
      // The two rings, at one eighth of white.
      EXPECT_EQ(PixelAt(x0, y0 + 100), kRingGrey);
      EXPECT_EQ(PixelAt(x0, y0 + 200), kRingGrey);
      // The view hands on white at full opacity with alpha blending.
      Plot(static_cast<float>(x0 + 30), static_cast<float>(y0 + 60));
      EXPECT_EQ(PixelAt(x0 + 30, y0 + 60), kWhite);
      SetAlpha(0.5f);
      Plot(static_cast<float>(x0 + 31), static_cast<float>(y0 + 60));
      EXPECT_EQ(PixelAt(x0 + 31, y0 + 60), 0x808080u);
    }
  }
}

// ---- Absurd values ---------------------------------------------------------------------

TEST_F(PlayerDrawTest, AbsurdPositionsAndValuesAreDrawnWithoutHarm) {
  const float absurd[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f, 1e10f, -4096.5f};
  for (float v : absurd) {
    SCOPED_TRACE(v);
    Build();
    World& w = world();
    ShipA().xValue = v, ShipA().angleValue = v, ShipA().lifePoints = v;
    ShipA().ammo = {v, v, v};
    ShipB().yValue = v, ShipB().angleValue = v;
    ShipB().ammoUseTime[1] = v;
    for (std::uint8_t kind = 0; kind < 4; ++kind) {
      w.match.ammoList.AddLast(Ammo::Create(world().match.random, v, -v, v, 0, 0, kind));
      w.match.ammoList.AddLast(Ammo::Create(world().match.random, 0, v, 0, 0, 0, kind));
    }
    w.match.particleList.AddLast(Particle::Create(v, v, 0, 0, 255, 255, 255, 100, 0));
    w.readouts.showHelp = true;
    ClearScreen();
    Player::drawList(w.match, w.scenery);
    DrawMinimap(world());
    SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
    DrawStatusBars(world());
    SetBlend(1);
    DrawPanelTexts(world());
    // Both views were finished: their frames are there.
    for (auto [x, y] :
         {std::pair{0, 0}, std::pair{511, 511}, std::pair{512, 0}, std::pair{1023, 511}})
      EXPECT_EQ(PixelAt(x, y), kWhite) << x << "," << y;
  }
}

}  // namespace
