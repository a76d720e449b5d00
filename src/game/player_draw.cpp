// One player's view: starfield, border dots and texts, markers, objects, ring and frame.
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/ammo.h"
#include "game/battlefield_border.h"
#include "game/match.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/ring.h"
#include "game/scenery.h"
#include "game/ship.h"
#include "game/star.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

// Dots at start, start + step, ... while <= end. Dots before `from` are stepped over
// without changing the places of the others, so a start that is far off (an absurd ship
// position) costs nothing.
template <class F>
void DottedRun(std::int64_t start, std::int64_t end, int step, std::int64_t from, F plot) {
  if (start < from) start += (from - start) / step * step;
  for (std::int64_t v = start; v <= end; v += step) plot(static_cast<float>(v));
}

// The first of a square's two sides that lies strictly between the view's edges, or NaN.
double VisibleSide(double first, double second, double low, double high) {
  if (low < first && first < high) return first;
  if (low < second && second < high) return second;
  return NAN;
}

// One side of a square: the first of its two lines `first`, `second` that lies strictly
// between the view's edges `low`, `high` across it, dotted along from `from` to `to` within
// the view's edges `alongLow`, `alongHigh`. `plot` takes (across, along).
template <class F>
void DrawSide(double first, double second, double low, double high, double from, double to,
              double alongLow, double alongHigh, int step, F plot) {
  const double across = VisibleSide(first, second, low, high);
  if (std::isnan(across)) return;
  const float a = static_cast<float>(SaturateToInt(across));
  DottedRun(SaturateToInt(std::fmax(from, alongLow + std::fmod(from, step))),
            SaturateToInt(std::fmin(to, alongHigh)), step, SaturateToInt(alongLow) - step,
            [&](float along) { plot(a, along); });
}

// One square about the world origin: one vertical and one horizontal side at most, the
// left and top ones when both are in view; white dots at full alpha.
void DrawBorderSquare(const Camera& p, float half, int step) {
  const double left = p.convertX(-half), top = p.convertY(-half);
  const double right = p.convertX(half), bottom = p.convertY(half);
  const double x1 = p.viewportX1, y1 = p.viewportY1, x2 = p.viewportX2, y2 = p.viewportY2;
  SetColor(255, 255, 255);
  SetAlpha(1);
  DrawSide(left, right, x1, x2, top, bottom, y1, y2, step, [](float x, float y) { Plot(x, y); });
  DrawSide(top, bottom, y1, y2, left, right, x1, x2, step, [](float y, float x) { Plot(x, y); });
}

// A marker in the band 100 to 200 pixels from the view centre, toward (x, y).
void PrintMarker(const Camera& p, const Ship& own, std::string_view text, double x, double y,
                 double offsetX) {
  const double dx = x - own.xValue, dy = y - own.yValue;
  const double angle = Atan2Deg(dy, dx);
  double d = std::sqrt(dx * dx + dy * dy) / 16;
  if (!(d <= 100)) d = 100;
  PrintText(text, static_cast<float>(p.viewportX0 + CosDeg(angle) * (100 + d) - offsetX),
            static_cast<float>(p.viewportY0 + SinDeg(angle) * (100 + d) - 5));
}

// Before world setup gives a player its ship, the camera rests on a ship that never moved.
const Ship kNoShip;

}  // namespace

void plotCircle(RingCache& rings, float x, float y, float r) {
  const std::vector<Rect>& rects = rings.Rects(x, y, r);
  FillPixelRects(rects.data(), rects.size());
}

void Player::draw(const Match& match, Scenery& scenery) const {
  const Ship* followed = match.FindShip(shipNumber);
  const Ship& own = followed != nullptr ? *followed : kNoShip;
  const Camera view = camera(own);

  SetViewport(SaturateToInt(viewportX1), SaturateToInt(viewportY1), SaturateToInt(viewportXD),
              SaturateToInt(viewportYD));

  Star::drawList(scenery.starList, scenery.starIndex, view, scenery.starsImage, match.detailLevel);

  DrawBorderSquare(view, kFieldHalf, 8);
  DrawBorderSquare(view, kWarningHalf, 32);

  SetDrawAngle(0);
  SetColor(255, 255, 255);
  SetBlend(1);

  if (OutsideSquare(own.xValue, own.yValue, kWarningHalf)) {
    SetColor(255, 255, 0);
    PrintText("WARNING: BORDER OF BATTLEFIELD", viewportX1 + 16, viewportY1 + 64);
  }
  if (OutsideSquare(own.xValue, own.yValue, kFieldHalf)) {
    SetColor(255, 0, 0);
    PrintText("DANGER: BORDER OF BATTLEFIELD", viewportX1 + 16, viewportY1 + 80);
  }

  match.ammoList.ForEach([&](const Ammo& a) {
    SetKindColor(a.ammoType);  // other kinds keep the colour set before
    PrintMarker(view, own, "+", a.xValue, a.yValue, 4);
  });

  SetColor(255, 255, 255);
  match.shipList.ForEach([&](const Ship& o) {
    if (&o == &own || o.isAlive == 0) return;
    PrintMarker(view, own, IntToText(o.number), o.xValue, o.yValue, 3);
  });

  SetBlend(3);
  Ship::drawList(match.shipList, view);
  Ammo::drawList(match.ammoList, view, scenery.ammoImage);
  Particle::drawList(match.particleList, view);

  SetColor(255, 255, 255);
  SetDrawAngle(0);
  SetAlpha(0.125f);
  plotCircle(scenery.rings, viewportX0, viewportY0, 100);
  plotCircle(scenery.rings, viewportX0, viewportY0, 200);

  SetAlpha(1.0f);
  const float right = static_cast<float>(static_cast<double>(viewportX2) - 1);
  const float bottom = static_cast<float>(static_cast<double>(viewportY2) - 1);
  DrawLine(viewportX1, viewportY1, right, viewportY1, 1);
  DrawLine(right, viewportY1, right, bottom, 1);
  DrawLine(right, bottom, viewportX1, bottom, 1);
  DrawLine(viewportX1, bottom, viewportX1, viewportY1, 1);
}

void Player::drawList(const Match& match, Scenery& scenery) {
  match.playerList.ForEach([&](const Player& p) { p.draw(match, scenery); });
}
