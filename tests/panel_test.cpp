// The strip below the views: minimap, life marks, status bars, corner texts, help table
// and result texts, read back from the frame buffer.
#include "app/panel.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/credits.h"
#include "headless_fixture.h"

namespace {

// Written as 0xRRGGBB, the layout that the shifts in ClearScreen and Expected take apart. kGrey is
// the colour of the bomb fill and reload bars, not the darker grey background of the help label
// test.
constexpr Argb kGrey = 0x808080, kDarkRed = 0x800000;

// One expected string with the position and colour it is printed in; Expected turns a list of
// these into pixels.
struct Text {
  std::string text;
  int x, y;
  Argb colour;
};

class PanelTest : public HeadlessTest {
 protected:
  // A fresh world each time, so that cases in a loop do not pile up ships.
  void Make(int width = 1024, int height = 768) {
    // The old world goes first, then one of the wanted size is built. Whatever a test sets on
    // ships, keys or readouts must therefore be set after Make.
    ResetWorld();
    MakeWorld(width, height);
  }
  // The full-screen state the frame loop draws the panel with; `texts` selects the mask
  // mode of the text step, otherwise the alpha blending the views leave.
  void ClearScreen(bool texts = false, Argb background = kBlack) {
    // The whole draw state is set here, not just the pixels, so that nothing left by an earlier
    // drawing, such as a colour, angle or viewport, leaks into the next one.
    SetViewport(0, 0, world().scenery.screenWidth, world().scenery.screenHeight);
    SetClsColor((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
    Cls();
    SetBlend(texts ? 1 : 3);
    SetAlpha(1);
    SetColor(255, 255, 255);
    SetDrawAngle(0);
  }

  // What printing these texts in the mask mode gives on a cleared screen.
  std::vector<Argb> Expected(const std::vector<Text>& texts, Box box, Argb background) {
    // The reference picture comes from the same PrintText the panel is compared against, so the
    // tests fix wording, place, colour and order but not the shape of the letters.
    ClearScreen(true, background);
    for (const Text& t : texts) {
      SetColor((t.colour >> 16) & 0xFF, (t.colour >> 8) & 0xFF, t.colour & 0xFF);
      PrintText(t.text, static_cast<float>(t.x), static_cast<float>(t.y));
    }
    // Only the box is read back. Texts that lie outside it do no harm, which lets one list serve
    // several boxes.
    return Pixels(box);
  }
  // Drawn and Expected share one frame buffer. Each clears it first and returns its own copy of
  // the pixels, so it does not matter which of the two EXPECT_EQ evaluates first.
  std::vector<Argb> Drawn(Box box, Argb background) {
    ClearScreen(true, background);
    DrawPanelTexts(world());
    return Pixels(box);
  }

  // x of the pixels of `colour` in row y between x0 and x1 (exclusive).
  std::vector<int> Columns(int y, int x0, int x1, Argb colour) const {
    // The columns are in ascending order, so comparing them with a ColumnRun also shows that a bar
    // has no gaps and no stray pixels beside it.
    std::vector<int> xs;
    for (int x = x0; x < x1; ++x)
      if (PixelAt(x, y) == colour) xs.push_back(x);
    return xs;
  }
};

// A run of n columns starting at `first`, or no column at all when n is 0.
std::vector<int> ColumnRun(int first, int n) {
  // For example, first 284 and n 3 give 284, 285, 286.
  std::vector<int> xs;
  for (int i = 0; i < n; ++i) xs.push_back(first + i);
  return xs;
}

// ---- Status bars ---------------------------------------------------------------------

struct BarCase {
  // `set` is run on both ships, so one row checks the left and the right bar. `colour` is looked
  // for by exact match, which is why the locked laser has one row for blue, with width 0, and one
  // for red.
  const char* name;
  std::function<void(Ship&, World&)> set;
  int row;  // below the top of the panel
  Argb colour;
  int width;
};

// The left bar is fixed at its outer end, column 284, and the right one at its outer end, column
// 739, so both lengthen towards the minimap. A health of 550 gives 55 columns: 284 to 338 on the
// left and 685 to 739 on the right.
TEST_F(PanelTest, BarsHaveTheirStatedWidthsGrowingAwayFromTheMinimap) {
  // A full bar is 100 columns. Laser heat fills blue up to 3000 (1500 / 30 = 50), then the bar
  // turns red and shrinks to nothing at 6000 ((6000 - 4500) / 30 = 50). Rockets count whole out of
  // 16, so 8.7 shows as 8, or 50 columns. The yellow bomb bar appears only for a whole bomb, while
  // the grey one below it follows the fraction. Reload runs over 1000 units of game time and stays
  // at 100 afterwards.
  const BarCase cases[] = {
      {"health full", [](Ship& s, World&) { s.lifePoints = 1000; }, 5, kWhite, 100},
      {"health part", [](Ship& s, World&) { s.lifePoints = 550; }, 5, kWhite, 55},
      {"health gone", [](Ship& s, World&) { s.lifePoints = 0; }, 5, kWhite, 0},
      {"health below 0", [](Ship& s, World&) { s.lifePoints = -50; }, 5, kWhite, 0},
      {"laser cold", [](Ship& s, World&) { s.ammo[0] = 0; }, 15, kBlue, 0},
      {"laser warming", [](Ship& s, World&) { s.ammo[0] = 1500; }, 15, kBlue, 50},
      {"laser just below the lock", [](Ship& s, World&) { s.ammo[0] = 2999.9f; }, 15, kBlue, 100},
      {"laser locked is not blue", [](Ship& s, World&) { s.ammo[0] = 3000; }, 15, kBlue, 0},
      {"laser locked", [](Ship& s, World&) { s.ammo[0] = 3000; }, 15, kRed, 100},
      {"laser cooling down", [](Ship& s, World&) { s.ammo[0] = 4500; }, 15, kRed, 50},
      {"laser at the top", [](Ship& s, World&) { s.ammo[0] = 6000; }, 15, kRed, 0},
      {"rockets full", [](Ship& s, World&) { s.ammo[1] = 16; }, 22, kGreen, 100},
      {"rockets rounded down", [](Ship& s, World&) { s.ammo[1] = 8.7f; }, 22, kGreen, 50},
      {"rockets under one", [](Ship& s, World&) { s.ammo[1] = 0.99f; }, 22, kGreen, 0},
      {"bomb ready", [](Ship& s, World&) { s.ammo[2] = 1; }, 32, kYellow, 100},
      {"bomb half grown", [](Ship& s, World&) { s.ammo[2] = 0.5f; }, 32, kYellow, 0},
      {"bomb fill full", [](Ship& s, World&) { s.ammo[2] = 1; }, 38, kGrey, 100},
      {"bomb fill half", [](Ship& s, World&) { s.ammo[2] = 0.5f; }, 38, kGrey, 50},
      {"reload right after a rocket pair",
       [](Ship& s, World& w) { w.match.gameTime = 5000, s.ammoUseTime[1] = 5000; }, 28, kGrey, 0},
      {"reload half way",
       [](Ship& s, World& w) { w.match.gameTime = 5500, s.ammoUseTime[1] = 5000; }, 28, kGrey, 50},
      {"reload after the interval",
       [](Ship& s, World& w) { w.match.gameTime = 6000, s.ammoUseTime[1] = 5000; }, 28, kGrey, 100},
      {"reload long after",
       [](Ship& s, World& w) { w.match.gameTime = 900000, s.ammoUseTime[1] = 5000; }, 28, kGrey,
       100},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    World& w = world();
    c.set(ShipA(), w);
    c.set(ShipB(), w);
    ClearScreen();
    DrawStatusBars(world());
    const int y = w.scenery.viewHeight + c.row;
    // At 1024 x 768 the minimap spans columns 384 to 639, and each bar has the 100 columns next to
    // it.
    const int left = w.scenery.minimapX0 - 100, right = w.scenery.minimapX1 + 100;  // 284 and 740
    // The search goes 20 columns past both ends of a full bar, so one that is too long or shifted
    // is caught as well. The minimap is not drawn here and cannot add pixels.
    EXPECT_EQ(Columns(y, left - 20, left + 120, c.colour), ColumnRun(left, c.width));
    EXPECT_EQ(Columns(y, right - 120, right + 20, c.colour), ColumnRun(right - c.width, c.width));
  }
}

// Marks are 6 columns wide and 12 apart, counted inwards from each edge: the first covers columns
// 12 to 17 on the left and 1006 to 1011 on the right. The INT_MAX case demands that a huge count
// still draws correctly and comes to an end.
TEST_F(PanelTest, LifeMarksCountTheAttemptsFromBothOuterEdges) {
  const std::pair<int, int> cases[] = {{4, 4}, {0, 2}, {1, 0}, {INT_MAX, 0}};
  for (auto [attemptsA, attemptsB] : cases) {
    SCOPED_TRACE(testing::Message() << attemptsA << " and " << attemptsB);
    Make();
    World& w = world();
    ShipA().lifeAttempts = attemptsA;
    ShipB().lifeAttempts = attemptsB;
    ClearScreen();
    DrawStatusBars(world());
    std::set<int> expected;
    // A hundred marks are more than the screen holds, since mark 86 would start at 12 * 86 = 1032.
    // The cap gives the full picture for INT_MAX without looping that far or overflowing 12 * i.
    for (int i = 1; i <= std::min(attemptsA, 100); ++i)
      for (int x = 12 * i; x < 12 * i + 6; ++x) expected.insert(x);
    for (int i = 1; i <= std::min(attemptsB, 100); ++i)
      for (int x = 1024 - 12 * i - 6; x < 1024 - 12 * i; ++x) expected.insert(x);
    // Mark 85 starts at 1020 and would run to 1025, so only its columns 1020 to 1023 can be
    // expected.
    std::erase_if(expected, [](int x) { return x < 0 || x >= 1024; });
    // The health bar is white like the marks, so the rows are chosen clear of it.
    for (int row : {10, 18}) {  // the laser bars, empty while the laser is cold
      std::vector<int> xs = Columns(w.scenery.viewHeight + row, 0, 1024, kWhite);
      EXPECT_EQ(std::set<int>(xs.begin(), xs.end()), expected) << row;
    }
    if (attemptsA > 0) {  // 40 rows high
      for (int y = w.scenery.viewHeight; y < w.scenery.viewHeight + 40; ++y)
        EXPECT_EQ(PixelAt(12, y), kWhite);
    }
    // The first row below the marks must hold no white at all, which fixes their height from
    // below.
    EXPECT_EQ(Columns(w.scenery.viewHeight + 40, 0, 1024, kWhite), std::vector<int>{});
  }
}

// ---- Minimap -------------------------------------------------------------------------

class MinimapTest : public PanelTest {
 protected:
  // Only the minimap is drawn after the clear, so any pixel that is not black comes from it.
  void DrawMap() {
    ClearScreen();
    DrawMinimap(world());
  }
  // Nothing may show outside the map's rectangle.
  int LitOutsideTheMap() const {
    const World& w = world();
    int lit = 0;
    for (int y = 0; y < w.scenery.screenHeight; ++y)
      for (int x = 0; x < w.scenery.screenWidth; ++x) {
        // The right and bottom limits are exclusive: at 1024 x 768, column 639 belongs to the map
        // and column 640 does not.
        bool inside = x >= w.scenery.minimapX0 && x < w.scenery.minimapX1 &&
                      y >= w.scenery.minimapY0 && y < w.scenery.minimapY1;
        lit += !inside && PixelAt(x, y) != kBlack;
      }
    return lit;
  }
};

// The world position of one projectile and the pixel it must land on. `kind` follows the order of
// the ship's ammo: 0 laser, 1 rockets, 2 bomb, in the colours of their bars.
struct DotCase {
  int width, height;
  std::uint8_t kind;
  float x, y;
  int px, py;
  Argb colour;  // black: no dot
};

TEST_F(MinimapTest, ProjectilesAreDotsOfTheirKindsColourClippedToTheMap) {
  // The world's origin is at the map's centre, and a pixel covers 32 world units at 1024 x 768 and
  // 40 at 1440 x 900. So x 320, y -640 lands on 512 + 10 = 522 and 640 - 20 = 620. Fractions are
  // dropped: 3999 / 40 gives 819.975, the last column 819, while 4000 gives 820, already outside.
  const DotCase cases[] = {
      {1024, 768, 0, 320, -640, 522, 620, kBlue},
      {1024, 768, 1, -4000, 4000, 387, 765, kGreen},
      {1024, 768, 2, 4000, -4000, 637, 515, kYellow},
      {1024, 768, 3, 320, -640, 522, 620, kBlack},  // no kind of its own, no dot
      {1024, 768, 0, 0, -4096, 512, 512, kBlue},    // the top row belongs to the map
      {1024, 768, 0, -4096, 0, 384, 640, kBlue},    // over the left border line
      {1024, 768, 0, -4097, 0, 383, 640, kBlack},
      {1024, 768, 0, 4096, 0, 640, 640, kBlack},
      {1440, 900, 0, 3999, 0, 819, 800, kBlue},
      {1440, 900, 0, 4000, 0, 820, 800, kBlack},
      {1440, 900, 1, -4096, 0, 617, 800, kBlack},  // the border lies outside a scale-40 map
      {1440, 900, 2, 400, -400, 730, 790, kYellow},
  };
  for (const DotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << int(c.kind)
                                    << " at " << c.x << "," << c.y);
    Make(c.width, c.height);
    world().match.ammoList.AddLast(Ammo::Create(world().match.random, c.x, c.y, 0, 0, 0, c.kind));
    DrawMap();
    EXPECT_EQ(PixelAt(c.px, c.py), c.colour);
    // For the clipped rows the pixel check covers a single point; this one also catches a dot
    // drawn somewhere else outside the map.
    EXPECT_EQ(LitOutsideTheMap(), 0);
  }
}

// `pixels` is the complete arrow. It must not be empty, because its first element also places the
// area that is searched.
struct ArrowCase {
  int width, height;
  bool shipB;
  float x, y, angle;
  std::int32_t alive;
  std::set<std::pair<int, int>> pixels;
};

// Headings are in degrees, 0 to the right and 270 up. The arrow is a shaft of five pixels through
// the map point with two barbs of two pixels each, and it keeps that size at both map scales. A
// ship with isAlive at 0 is drawn just the same.
TEST_F(MinimapTest, ShipsAreArrowsPointingAlongTheirHeadingWreckOrNot) {
  const ArrowCase cases[] = {
      {1024,
       768,
       false,
       -500,
       0,
       270,
       1,  // map point (496.375, 640), nose up
       {{496, 638},
        {496, 639},
        {496, 640},
        {496, 641},
        {496, 642},
        {497, 639},
        {498, 640},
        {495, 639},
        {494, 640}}},
      {1024,
       768,
       true,
       500,
       0,
       0,
       0,  // a wreck at (527.625, 640), nose right
       {{525, 640},
        {526, 640},
        {527, 640},
        {528, 640},
        {529, 640},
        {528, 641},
        {527, 642},
        {528, 639},
        {527, 638}}},
      {1440,
       900,
       false,
       -500,
       0,
       270,
       1,  // (707.5, 800) on a scale-40 map
       {{707, 798},
        {707, 799},
        {707, 800},
        {707, 801},
        {707, 802},
        {708, 799},
        {709, 800},
        {706, 799},
        {705, 800}}},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " ship " << (c.shipB ? "B" : "A"));
    Make(c.width, c.height);
    Ship& s = c.shipB ? ShipB() : ShipA();
    s.xValue = c.x, s.yValue = c.y, s.angleValue = c.angle, s.isAlive = c.alive;
    DrawMap();
    // The set is ordered by x and then y, so this is the leftmost pixel, (494, 640) in the first
    // case. The 16 x 16 area around it holds the whole arrow with room to spare and leaves the
    // border lines out.
    const auto [cx, cy] = *c.pixels.begin();
    std::set<std::pair<int, int>> lit;
    for (int y = cy - 8; y < cy + 8; ++y)
      for (int x = cx - 8; x < cx + 8; ++x)
        if (Argb p = PixelAt(x, y); p != kBlack) {
          EXPECT_EQ(p, kWhite) << x << "," << y;
          lit.insert({x, y});
        }
    // Comparing the sets catches missing pixels as well as extra ones; the check in the loop adds
    // that the arrow is plain white.
    EXPECT_EQ(lit, c.pixels);
  }
}

TEST_F(MinimapTest, OnlyTheLeftAndRightEdgesGetBorderLinesAndFarShipsAreClipped) {
  Make();
  World& w = world();
  // At 32 units a pixel, 9000 is about 281 pixels from the centre, while the map reaches only 128
  // to each side. With both ships gone, the border lines are all that may be lit.
  ShipA().xValue = -9000, ShipA().yValue = 100;  // both beyond the map's sides
  ShipB().xValue = 9000, ShipB().yValue = -9000;
  DrawMap();
  for (int y = w.scenery.minimapY0; y < w.scenery.minimapY1; ++y) {
    EXPECT_EQ(PixelAt(w.scenery.minimapX0, y), kWhite) << y;
    EXPECT_EQ(PixelAt(w.scenery.minimapX1 - 1, y), kWhite) << y;
  }
  int litInside = 0;
  // Only the two border columns are left out. The top and bottom rows are included, so a line
  // along either of them would be counted.
  for (int y = w.scenery.minimapY0; y < w.scenery.minimapY1; ++y)
    for (int x = w.scenery.minimapX0 + 1; x < w.scenery.minimapX1 - 1; ++x)
      litInside += PixelAt(x, y) != kBlack;
  EXPECT_EQ(litInside, 0);
  EXPECT_EQ(LitOutsideTheMap(), 0);
}

// ---- Texts ---------------------------------------------------------------------------

TEST_F(PanelTest, CornerTextsAreAlwaysShown) {
  // The positions are measured from the right and bottom edges, and two sizes show that they move
  // with the screen. Neither help nor a result is asked for.
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{1440, 900}}) {
    SCOPED_TRACE(width);
    Make(width, height);
    const Box corner{width - 220, height - 140, 220, 140};
    const std::vector<Text> texts = {
        {"HELP:TAB", width - 72, height - 130, kWhite},
        {"EXIT:ESC", width - 72, height - 115, kWhite},
        {"SLOW:F12", width - 72, height - 100, kWhite},
        {"Game for 2 players", width - 144, height - 50, kWhite},
        {"Orvandel version 1.0", width - 170, height - 35, kWhite},
        {"Orvandel contributors", width - 210, height - 20, kWhite},
    };
    EXPECT_EQ(Drawn(corner, kBlack), Expected(texts, corner, kBlack));
  }
  // Ties the credit spelled out in the list above to the constant, so changing one without the
  // other fails.
  EXPECT_STREQ(kAuthorCredit, "Orvandel contributors");
}

TEST_F(PanelTest, HelpRowsShowTheDefaultTableUntilKeysAreRebound) {
  // Each key column is padded to 16 characters. The spaces are part of the expected text, since
  // they decide where the next column starts.
  const std::vector<std::string> defaults = {
      "W               CURSOR UP       ACCELERATION",
      "S               CURSOR DOWN     CENTERING",
      "A               CURSOR LEFT     ROTATE ANTICLOCKWISE",
      "D               CURSOR RIGHT    ROTATE CLOCKWISE",
      "B               NUMPAD 1        LASER",
      "N               NUMPAD 2        ROCKET",
      "M               NUMPAD 3        BOMB",
  };
  // The same keys as above, row by row, as decimal key codes: 87 is W and 38 is cursor up.
  const std::vector<std::string> codes = {
      "87              38              ACCELERATION",
      "83              40              CENTERING",
      "65              37              ROTATE ANTICLOCKWISE",
      "68              39              ROTATE CLOCKWISE",
      "66              97              LASER",
      "78              98              ROCKET",
      "77              99              BOMB",
  };
  // One key of each player changes, in the first and the last row. The padding shrinks or grows
  // with the digits, so the following column stays in place.
  std::vector<std::string> rebound = codes;
  rebound[0] = "123             38              ACCELERATION";
  rebound[6] = "77              1               BOMB";
  // `rows` is a reference to one of the three vectors above, which have to outlive the cases.
  struct Case {
    const char* name;
    bool defaultKeys;
    std::uint8_t accelA, bombsB;
    const std::vector<std::string>& rows;
  } cases[] = {
      {"default table", true, 87, 99, defaults},
      {"default table while unchanged", true, 123, 1, defaults},
      {"codes of the default keys", false, 87, 99, codes},
      {"codes of new keys", false, 123, 1, rebound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    World& w = world();
    w.readouts.showHelp = true;
    // The flag alone picks names or codes: with it set, the table shows the default names even
    // when the key values are 123 and 1.
    w.readouts.defaultKeys = c.defaultKeys;
    PlayerOf(ShipA()).keyAccel = c.accelA;
    PlayerOf(ShipB()).keyBombs = c.bombsB;
    std::vector<Text> texts = {{"KEY FOR PLAYER1 KEY FOR PLAYER2 ABOUT", 0, 0, kWhite}};
    // The heading is at y 0, the seven keys at 10 to 70, and the two fixed rows follow at 80 and
    // 90.
    for (int i = 0; i < 7; ++i) texts.push_back({c.rows[i], 0, 10 * (i + 1), kWhite});
    texts.push_back({"F1              F2              SET KEYS", 0, 80, kWhite});
    texts.push_back({"F8              F9 F10          SOUND OFF, QUIETER, LOUDER", 0, 90, kWhite});
    const Box table{0, 0, 480, 100};
    EXPECT_EQ(Drawn(table, kBlack), Expected(texts, table, kBlack));
  }
}

TEST_F(PanelTest, HelpLabelsTheBarsTheMinimapAndTheViews) {
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{1440, 900}}) {
    SCOPED_TRACE(width);
    Make(width, height);
    World& w = world();
    const int v = w.scenery.viewHeight, left = w.scenery.minimapX0 - 100,
              right = w.scenery.minimapX1;
    const Argb grey = 0x404040;  // so that the black label shows
    // Each box begins 8 columns left of its labels and a few rows above them, so a label that is
    // slightly off changes the picture inside.
    const std::vector<Box> boxes = {{left - 8, v - 4, 120, 52},
                                    {right - 8, v - 4, 120, 52},
                                    {w.scenery.minimapX0 + 67, v + 4, 72, 24},
                                    {24, 248, 136, 28},
                                    {width - 152, 248, 136, 28}};
    const std::vector<Text> texts = {
        {"HEALTH", left, v, kBlack},
        {"HEALTH", right, v, kBlack},
        {"OVERHEATING", left, v + 10, kWhite},
        {"OVERHEATING", right, v + 10, kWhite},
        {"ROCKET NUMBER", left, v + 20, kDarkRed},
        {"ROCKET NUMBER", right, v + 20, kDarkRed},
        {"BOMB NUMBER", left, v + 30, kDarkRed},
        {"BOMB NUMBER", right, v + 30, kDarkRed},
        {"MINIMAP", w.scenery.minimapX0 + 75, v + 10, kWhite},
        {"PLAYER 1 WINDOW", 32, 256, kWhite},
        {"PLAYER 2 WINDOW", width - 144, 256, kWhite},
    };
    w.readouts.showHelp = true;
    // The full list is printed for every box; the labels belonging to the other boxes fall outside
    // the pixels read back.
    for (const Box& box : boxes) EXPECT_EQ(Drawn(box, grey), Expected(texts, box, grey));
    // Without help the boxes must show bare background. The window labels stand where the result
    // texts go, so this also relies on both ships still having attempts left.
    w.readouts.showHelp = false;
    for (const Box& box : boxes) EXPECT_EQ(Drawn(box, grey), Expected({}, box, grey));
  }
}

// A ship has lost once its attempts are 0 or less. With 0 and 0 both have lost, so the draw has to
// take precedence over winning and losing; -1 and 0 is a draw too, because how far below 0 a count
// lies does not matter.
TEST_F(PanelTest, ResultTextsFollowTheLifeAttemptsInTheirOrderOfConditions) {
  struct Case {
    int attemptsA, attemptsB;
    const char* left;  // "" for nothing
    const char* right;
  } cases[] = {
      {4, 4, "", ""},
      {1, 1, "", ""},
      {0, 3, "YOU LOSE", "YOU WIN"},
      {2, 0, "YOU WIN", "YOU LOSE"},
      {0, 0, "DRAWN GAME", "DRAWN GAME"},  // the other ship reached 0 as well
      {-1, 0, "DRAWN GAME", "DRAWN GAME"},
  };
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{1440, 900}}) {
    // One world per screen size is enough: every case sets both counts anew and Drawn clears the
    // screen.
    Make(width, height);
    const Box leftView{24, 248, 100, 32}, rightView{width - 152, 248, 100, 32};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << width << ": " << c.attemptsA << " and " << c.attemptsB);
      ShipA().lifeAttempts = c.attemptsA;
      ShipB().lifeAttempts = c.attemptsB;
      EXPECT_EQ(Drawn(leftView, kBlack), Expected({{c.left, 32, 256, kWhite}}, leftView, kBlack));
      EXPECT_EQ(Drawn(rightView, kBlack),
                Expected({{c.right, width - 144, 256, kWhite}}, rightView, kBlack));
    }
  }
}

}  // namespace
