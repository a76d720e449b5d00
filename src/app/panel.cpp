/*
 * Draws the strip below the views from the world's state, which it only reads. DrawPanel is the
 * entry for a whole frame: it opens the viewport to the full screen, draws the bars, then sets
 * blend, alpha, colour and angle for the texts after them. DrawMinimap is called apart from it and
 * leaves the viewport on the minimap. Some helpers draw in whatever colour they find, so the order
 * of calls matters. The line naming the ship flown is kept here between frames: ShowShipFlown sets
 * it and DrawPanelTexts shows it until its time is up.
 */
#include "app/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/credits.h"
#include "app/world.h"
#include "platform/audio_output.h"
#include "platform/font_glyphs.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

// a / b, or NaN when b is 0: a bar of no defined size is not drawn.
double Share(double a, double b) {
  return b != 0 ? a / b : NAN;
}

// Player 1's bars grow rightward from `edge`, player 2's leftward to it. A negative or
// undefined width (life points below 0 before the death is seen) draws nothing.
void Bar(double edge, bool leftward, double y, double width, double height) {
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0; `width <=
  // 0` would let it through to DrawRect.
  if (!(width > 0)) width = 0;
  DrawRect(static_cast<float>(leftward ? edge - width : edge), static_cast<float>(y),
           static_cast<float>(width), static_cast<float>(height));
}

// One pixel stands for ten life points, so 750 points give a bar 75 pixels long.
void HealthBar(const Ship& s, double edge, bool leftward, double v) {
  SetColor(255, 255, 255);
  Bar(edge, leftward, v, s.lifePoints / 10.0, 10);
}

// Works out all lengths first, then draws three rows below the health bar: laser at v + 10,
// rockets at v + 20, bombs at v + 30. The counts are floored, so only whole rockets and bombs
// lengthen the coloured bars. Full heat is 200 pixels long, the others 100.
void WeaponBars(const Ship& s, double edge, bool leftward, double v, std::int64_t gameTime) {
  const double heat = Share(std::floor(s.ammo[kLaser]) * 200, s.ammoMax[kLaser]);
  const double rockets = Share(std::floor(s.ammo[kRockets]) * 100, s.ammoMax[kRockets]);
  const double bombs = Share(std::floor(s.ammo[kBombs]) * 100, s.ammoMax[kBombs]);
  // fmin returns its other operand when one is NaN, so a maximum use time of 0 gives a full strip
  // here, not an empty one. Otherwise the strip grows with the time since the last use and stops
  // at 100.
  const double reload = std::fmin(Share(static_cast<double>(gameTime) - s.ammoUseTime[kRockets],
                                        s.ammoUseTimeMax[kRockets]),
                                  1) *
                        100;
  // Not floored, unlike the bomb bar: with 2.5 of 5 bombs the yellow bar is 40 long and this strip
  // 50, which shows how far the next bomb has come.
  const double bombFill = Share(s.ammo[kBombs], s.ammoMax[kBombs]) * 100;

  // From the lock heat on, the bar turns red and shows what is left up to the maximum: at three
  // quarters of the maximum, heat is 150 and the red bar is 50 long. Below it the blue bar is the
  // heat itself.
  if (s.ammo[kLaser] >= s.laserLockHeat()) {
    SetColor(255, 0, 0);
    Bar(edge, leftward, v + 10, 200 - heat, 10);
  } else {
    SetColor(0, 0, 255);
    Bar(edge, leftward, v + 10, heat, 10);
  }
  SetColor(0, 255, 0);
  Bar(edge, leftward, v + 20, rockets, 10);
  SetColor(255, 255, 0);
  Bar(edge, leftward, v + 30, bombs, 10);
  // The grey strips cover the lowest three pixels of the rocket and bomb bars, so they must be
  // drawn after them.
  SetColor(128, 128, 128);
  Bar(edge, leftward, v + 27, reload, 3);
  Bar(edge, leftward, v + 37, bombFill, 3);
}

// Marks beyond the screen's width would not show, so they are not drawn.
std::int64_t VisibleMarks(std::int32_t lifeAttempts, int screenWidth) {
  // Marks stand 12 pixels apart: a screen 640 wide allows 640 / 12 + 1 = 54. This also bounds the
  // drawing loops when the number of attempts is huge; a negative number passes through and draws
  // none.
  return std::min<std::int64_t>(lifeAttempts, screenWidth / 12 + 1);
}

// Each key column is 16 characters wide, as in the heading DrawHelp prints and in KeyColumn. The
// rows share their indices with kKeyActions, so a change of order must be made in both.
constexpr const char* kDefaultHelpRows[7] = {
    "W               CURSOR UP       ACCELERATION",
    "S               CURSOR DOWN     CENTERING",
    "A               CURSOR LEFT     ROTATE ANTICLOCKWISE",
    "D               CURSOR RIGHT    ROTATE CLOCKWISE",
    "B               NUMPAD 1        LASER",
    "N               NUMPAD 2        ROCKET",
    "M               NUMPAD 3        BOMB",
};

// The key is shown as its numeric code. A missing player yields an empty text of the same width,
// so the columns after it stay in place.
std::string KeyColumn(const Player* p, std::uint8_t Player::*key) {
  return FixedWidth(p != nullptr ? IntToText(p->*key) : "", 16);
}

// Either ship may be null, which leaves its key column empty. The table takes y = 0 to 90 in steps
// of 10, and the seven action rows fill 10 to 70.
void DrawHelp(const World& w, const Ship* a, const Ship* b) {
  SetColor(255, 255, 255);
  PrintText("KEY FOR PLAYER1 KEY FOR PLAYER2 ABOUT", 0, 0);
  for (int row = 0; row < 7; ++row) {
    std::string text;
    if (w.readouts.defaultKeys) {
      text = kDefaultHelpRows[row];
    } else {
      const KeyAction& action = kKeyActions[row];
      text = KeyColumn(a != nullptr ? w.match.FindPlayer(a->playerNumber) : nullptr, action.key) +
             KeyColumn(b != nullptr ? w.match.FindPlayer(b->playerNumber) : nullptr, action.key) +
             action.name;
    }
    PrintText(text, 0, static_cast<float>(10 * (row + 1)));
  }
  PrintText("F1              F2              SET KEYS", 0, 80);
  PrintText("F8              F9 F10          SOUND OFF, QUIETER, LOUDER", 0, 90);

  // dy is the row's distance below the top of the strip and matches the rows of HealthBar and
  // WeaponBars, so each label lies on its bar.
  struct Label {
    int dy;
    float r, g, b;
    const char* text;
  };
  static constexpr Label kLabels[4] = {{0, 0, 0, 0, "HEALTH"},
                                       {10, 255, 255, 255, "OVERHEATING"},
                                       {20, 128, 0, 0, "ROCKET NUMBER"},
                                       {30, 128, 0, 0, "BOMB NUMBER"}};
  const float v = static_cast<float>(w.scenery.viewHeight);
  for (const Label& label : kLabels) {
    SetColor(label.r, label.g, label.b);
    PrintText(label.text, static_cast<float>(w.scenery.minimapX0 - 100), v + label.dy);
    PrintText(label.text, static_cast<float>(w.scenery.minimapX1), v + label.dy);
  }

  // The last label leaves dark red in force, which would tint these texts and the later ones that
  // set no colour.
  SetColor(255, 255, 255);
  PrintText("MINIMAP", static_cast<float>(w.scenery.minimapX0 + 75), v + 10);
  PrintText("PLAYER 1 WINDOW", 32, 256);
  PrintText("PLAYER 2 WINDOW", static_cast<float>(w.scenery.screenWidth - 144), 256);
}

// Sets no colour, blend or viewport of its own; DrawPanel prepares them. The lines stand 20 pixels
// apart, counted up from the bottom edge.
void DrawReadouts(const World& w) {
  PrintText("render:" + IntToText(w.readouts.shownFrameTimeMin) + ".." +
                IntToText(w.readouts.shownFrameTimeMax),
            0, static_cast<float>(w.scenery.screenHeight - 40));
  PrintText("fps   :" + IntToText(w.readouts.shownFrameCount), 0,
            static_cast<float>(w.scenery.screenHeight - 20));
  // For a while after F8, F9 or F10.
  if (const std::optional<std::string> volume = VolumeLine(ClockMs()))
    PrintText(*volume, 0, static_cast<float>(w.scenery.screenHeight - 60));
}

// Both ships out of attempts must be tested first, or the next branch would call a draw a loss for
// player 1. While both have attempts left nothing is printed.
void DrawResult(const World& w, const Ship& a, const Ship& b) {
  const char* left = nullptr;
  const char* right = nullptr;
  if (a.lifeAttempts <= 0 && b.lifeAttempts <= 0)
    left = right = "DRAWN GAME";
  else if (a.lifeAttempts <= 0)
    left = "YOU LOSE", right = "YOU WIN";
  else if (b.lifeAttempts <= 0)
    left = "YOU WIN", right = "YOU LOSE";
  else
    return;
  SetColor(255, 255, 255);
  PrintText(left, 32, 256);
  PrintText(right, static_cast<float>(w.scenery.screenWidth - 144), 256);
}

}  // namespace

// The viewport only clips: coordinates stay those of the whole screen, so the minimap's corner is
// added to every position.
void DrawMinimap(const World& w) {
  SetViewport(w.scenery.minimapX0, w.scenery.minimapY0, w.scenery.minimapX1 - w.scenery.minimapX0,
              w.scenery.minimapY1 - w.scenery.minimapY0);
  const float x0 = static_cast<float>(w.scenery.minimapX0),
              y0 = static_cast<float>(w.scenery.minimapY0);
  // The right border is drawn one pixel inside, since minimapX1 itself is already outside the
  // viewport.
  const float x1 = static_cast<float>(w.scenery.minimapX1 - 1),
              y1 = static_cast<float>(w.scenery.minimapY1 - 1);
  DrawLine(x0, y0, x0, y1, 1);
  DrawLine(x1, y0, x1, y1, 1);

  // The battlefield's origin falls on the middle of the minimap. With a scale of 20, a ship at x =
  // 400 is drawn 20 pixels right of the centre.
  const double cx = (w.scenery.minimapX0 + w.scenery.minimapX1) / 2,
               cy = (w.scenery.minimapY0 + w.scenery.minimapY1) / 2;
  // A map wider than the battlefield in pixels has a scale of 0; it is taken as 1.
  const double scaleX = std::max(w.scenery.minimapScaleX, 1),
               scaleY = std::max(w.scenery.minimapScaleY, 1);
  auto mapX = [&](double x) { return static_cast<float>(x / scaleX + cx); };
  auto mapY = [&](double y) { return static_cast<float>(y / scaleY + cy); };

  w.match.shipList.ForEach([&](const Ship& s) {
    SetColor(255, 255, 255);
    const double px = mapX(s.xValue), py = mapY(s.yValue);
    // Half the arrow's length, 2 pixels along the heading. At angle 0 the nose is at px + 2, the
    // shaft ends at px - 2, and the two barbs end 2 pixels above and below the ship's position.
    const double hx = CosDeg(s.angleValue) * 2, hy = SinDeg(s.angleValue) * 2;
    const float nx = static_cast<float>(px + hx), ny = static_cast<float>(py + hy);
    DrawLine(nx, ny, static_cast<float>(px - hx), static_cast<float>(py - hy), 1);
    DrawLine(nx, ny, static_cast<float>(px - hy), static_cast<float>(py + hx), 1);
    DrawLine(nx, ny, static_cast<float>(px + hy), static_cast<float>(py - hx), 1);
  });

  w.match.ammoList.ForEach([&](const Ammo& a) {
    // SetKindColor both sets the dot's colour and tells whether this kind is shown at all, so it
    // has to come before Plot.
    if (!SetKindColor(a.ammoType)) return;
    Plot(mapX(a.xValue), mapY(a.yValue));
  });
}

void DrawStatusBars(const World& w) {
  // Past this test both ShipA and ShipB are dereferenced, so a list that is not empty must hold
  // both ships.
  if (w.match.shipList.Empty()) return;
  const Ship& a = *w.match.ShipA();
  const Ship& b = *w.match.ShipB();
  const double v = w.scenery.viewHeight;
  // The outer ends of the bars lie 100 pixels from the minimap on either side, so a bar of 100
  // just reaches its border.
  const double left = w.scenery.minimapX0 - 100, right = w.scenery.minimapX1 + 100;

  SetColor(255, 255, 255);
  for (std::int64_t i = 1; i <= VisibleMarks(a.lifeAttempts, w.scenery.screenWidth); ++i)
    DrawRect(static_cast<float>(12 * i), static_cast<float>(v), 6, 40);
  // Mirrors the left marks: the extra 6 is a mark's own width, so the first one also leaves 12
  // pixels free to the screen's edge.
  for (std::int64_t i = 1; i <= VisibleMarks(b.lifeAttempts, w.scenery.screenWidth); ++i)
    DrawRect(static_cast<float>(w.scenery.screenWidth - 12 * i - 6), static_cast<float>(v), 6, 40);

  HealthBar(a, left, false, v);
  HealthBar(b, right, true, v);
  WeaponBars(a, left, false, v, w.match.gameTime);
  WeaponBars(b, right, true, v, w.match.gameTime);
}

namespace {

constexpr std::uint32_t kShipFlownLineMs = 5000;
// 0 means that no line is shown; a new match on this machine sets it so.
int shipFlown = 0;
std::uint32_t shipFlownSince = 0;

}  // namespace

void DrawPanelTexts(const World& w) {
  const float sw = static_cast<float>(w.scenery.screenWidth),
              sh = static_cast<float>(w.scenery.screenHeight);
  SetColor(255, 255, 255);
  PrintText("HELP:TAB", sw - 72, sh - 130);
  PrintText("EXIT:ESC", sw - 72, sh - 115);
  PrintText("SLOW:F12", sw - 72, sh - 100);
  PrintText(kGameForLine, sw - 144, sh - 50);
  PrintText(kVersionLine, sw - 170, sh - 35);
  PrintText(kAuthorCredit, sw - 210, sh - 20);

  // An empty list gives null here. DrawHelp copes with that, while DrawResult takes references and
  // is called only with both ships.
  const Ship* a = w.match.shipList.First();
  const Ship* b = w.match.shipList.Last();
  if (w.readouts.showHelp) DrawHelp(w, a, b);
  if (a != nullptr && b != nullptr) DrawResult(w, *a, *b);
  if (shipFlown != 0 && ClockMs() - shipFlownSince < kShipFlownLineMs)
    PrintText("YOU FLY SHIP " + IntToText(shipFlown), 0, sh - 80);
}

void ShowShipFlown(int ship) {
  shipFlown = ship;
  shipFlownSince = ClockMs();
}

// Must hold in the same cases in which DrawResult prints, so a change to one belongs in the other
// too.
bool MatchShowsResult(const World& w) {
  const Ship* a = w.match.shipList.First();
  const Ship* b = w.match.shipList.Last();
  return a != nullptr && b != nullptr && (a->lifeAttempts <= 0 || b->lifeAttempts <= 0);
}

void DrawPausedText(const World& w) {
  constexpr std::string_view kPaused = "PAUSED";
  const double width = kPaused.size() * kFontCellWidth;
  // The mean of the strip's top and bottom edges; half the text's size is then taken off in each
  // direction, because PrintText is given the upper left corner.
  const double middle = (w.scenery.viewHeight + w.scenery.screenHeight) / 2.0;
  SetColor(255, 255, 255);
  PrintText(kPaused, static_cast<float>((w.scenery.screenWidth - width) / 2),
            static_cast<float>(middle - kFontGlyphRows / 2.0));
}

void DrawPanel(const World& w) {
  SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
  DrawStatusBars(w);
  SetBlend(1);
  SetAlpha(1);
  // The bars can leave grey in force, and DrawReadouts prints in the colour it finds.
  SetColor(255, 255, 255);
  SetDrawAngle(0);
  DrawReadouts(w);
  DrawPanelTexts(w);
}
