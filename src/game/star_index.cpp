/*
 * Finds the stars that show in a view, normally without testing the whole list. Build copies the
 * list and sorts it into flat arrays by depth, row and x. Collect turns the view into world bounds
 * for each depth, binary-searches the rows they touch and runs the exact screen test on what
 * remains; when the index can't be used, CollectAll tests star by star. Both write into the shared
 * scratch_, so one result must be used up before the next is asked for.
 */
#include "game/star_index.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "game/player.h"
#include "game/ship.h"

namespace {

constexpr std::size_t kMaxDepths = 64;
constexpr std::uint32_t kRowsPerDepth = 64;
// Beyond these the bounds below lose their margin to rounding; such views test every star.
constexpr double kLargestShipOffset = 1e12;
constexpr double kLargestViewCoordinate = 1e9;

// Where Star::draw puts the star's glyph handle, and whether that is strictly inside the
// view. The four comparisons are combined without branches: most stars fail one.
struct ScreenPoint {
  int x, y;
  bool inside;
};
ScreenPoint Project(const Star& s, const Camera& p) {
  const int sx = s.screenX(p), sy = s.screenY(p);
  const double dx = sx, dy = sy;
  const bool inside =
      (p.viewportX1 < dx) & (dx < p.viewportX2) & (p.viewportY1 < dy) & (dy < p.viewportY2);
  return {sx, sy, inside};
}

bool Finite(double v, double limit) {
  return std::fabs(v) < limit;  // false for NaN and infinities
}

// World coordinates (as floats, the way the projection reads them) that can still land
// strictly inside [low, high) on screen at depth z: the screen position is truncated
// toward zero after a rounding to float, so allow two pixels and a relative margin.
void WorldSpan(double centre, double ship, double low, double high, double z, double& from,
               double& to) {
  // Undoes the projection: a screen offset from the centre times the depth is a world offset from
  // the ship. With centre 400, ship 0, low 0, high 800 and z 2 the margin is 2.0012, and the span
  // comes to about -805 to 805 instead of -800 to 800. Too wide a span only costs extra tests; too
  // narrow a one would lose stars.
  const double margin = 2 + 1e-6 * (std::fabs(low) + std::fabs(high) + std::fabs(centre));
  from = ship + (low - centre - margin) * z;
  to = ship + (high - centre + margin) * z;
  from -= 1 + 1e-9 * std::fabs(from);
  to += 1 + 1e-9 * std::fabs(to);
}

}  // namespace

void StarIndex::Build(const TList<Star>& list) {
  stars_.clear();
  depths_.clear();
  rowStart_.clear();
  entryX_.clear();
  entryPosition_.clear();
  irregular_.clear();
  list.ForEach([&](const Star& s) { stars_.push_back(s); });
  // Room for every star once. The collectors write a candidate before knowing whether it is kept,
  // and as they visit a star at most once, the slot being written stays within this size.
  scratch_.assign(stars_.size(), 0);

  std::map<std::int32_t, std::vector<std::uint32_t>> byDepth;
  for (std::uint32_t i = 0; i < stars_.size(); ++i) {
    // Collect multiplies by the depth to get its bounds, which collapses at zero and comes out
    // reversed below it, so these stars stay out of the rows.
    if (stars_[i].zValue <= 0)
      irregular_.push_back(i);
    else
      byDepth[stars_[i].zValue].push_back(i);
  }
  indexed_ = byDepth.size() <= kMaxDepths;
  if (indexed_) {
    for (auto& [z, members] : byDepth) {
      Depth d;
      d.z = z;
      double yMin = HUGE_VAL, yMax = -HUGE_VAL;
      for (std::uint32_t i : members) {
        const double y = static_cast<float>(stars_[i].yValue);
        yMin = std::min(yMin, y), yMax = std::max(yMax, y);
      }
      d.yMin = static_cast<std::int64_t>(std::floor(yMin));
      // Gives at most kRowsPerDepth rows, each at least one unit high. For y from -1000 to 1000,
      // 2001 / 64 rounds up to a height of 32, and 2000 / 32 + 1 makes 63 rows.
      d.rowHeight = std::max<std::int64_t>(
          1, static_cast<std::int64_t>(std::ceil((yMax - yMin + 1) / kRowsPerDepth)));
      d.rows =
          static_cast<std::uint32_t>((static_cast<std::int64_t>(yMax) - d.yMin) / d.rowHeight + 1);
      d.firstRow = static_cast<std::uint32_t>(rowStart_.size());
      struct Entry {
        std::uint32_t row;
        float x;
        std::uint32_t position;
      };
      std::vector<Entry> entries;
      entries.reserve(members.size());
      for (std::uint32_t i : members) {
        // Goes through float just as yMin did, so the difference below can't be negative.
        const auto y = static_cast<std::int64_t>(static_cast<float>(stars_[i].yValue));
        const auto row = static_cast<std::uint32_t>((y - d.yMin) / d.rowHeight);
        entries.push_back({row, static_cast<float>(stars_[i].xValue), i});
      }
      // The binary search in Collect needs x ascending within a row; the position breaks ties, so
      // the order is fully determined.
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.row, a.x, a.position) < std::tie(b.row, b.x, b.position);
      });
      std::size_t e = 0;
      for (std::uint32_t r = 0; r < d.rows; ++r) {
        // This depth's entries are appended after the loop, hence the + e. An empty row gets the
        // same start as the row after it: rows of 2, 0 and 3 entries beginning at 10 get 10, 12
        // and 12.
        rowStart_.push_back(static_cast<std::uint32_t>(entryX_.size() + e));
        while (e < entries.size() && entries[e].row == r) ++e;
      }
      for (const Entry& entry : entries) {
        entryX_.push_back(entry.x);
        entryPosition_.push_back(entry.position);
      }
      depths_.push_back(d);
    }
  }
  // Closes the last row: a row ends where the next one begins, even across depths.
  rowStart_.push_back(static_cast<std::uint32_t>(entryX_.size()));
  stamp_ = list.Stamp();
  built_ = true;
}

std::span<const std::uint32_t> StarIndex::CollectAll(const Camera& view,
                                                     std::uint32_t limit) const {
  std::uint32_t* write = scratch_.data();
  std::size_t n = 0;
  const std::uint32_t end =
      std::min<std::uint32_t>(limit, static_cast<std::uint32_t>(stars_.size()));
  for (std::uint32_t i = 0; i < end; ++i) {
    write[n] = i;
    // Adding the flag keeps or drops the slot just written; a rejected star is overwritten by the
    // next.
    n += Project(stars_[i], view).inside;
  }
  return {write, n};
}

std::span<const std::uint32_t> StarIndex::Collect(const Camera& view, std::uint32_t limit) const {
  const Camera& p = view;
  const double shipX = p.followX, shipY = p.followY;
  const bool safe =
      indexed_ && Finite(shipX, kLargestShipOffset) && Finite(shipY, kLargestShipOffset) &&
      Finite(p.viewportX0, kLargestViewCoordinate) &&
      Finite(p.viewportY0, kLargestViewCoordinate) &&
      Finite(p.viewportX1, kLargestViewCoordinate) &&
      Finite(p.viewportX2, kLargestViewCoordinate) &&
      Finite(p.viewportY1, kLargestViewCoordinate) && Finite(p.viewportY2, kLargestViewCoordinate);
  if (!safe) return CollectAll(view, limit);

  std::uint32_t* write = scratch_.data();
  std::size_t n = 0;
  for (const Depth& d : depths_) {
    const double z = static_cast<float>(d.z);
    double xFrom, xTo, yFrom, yTo;
    WorldSpan(p.viewportX0, shipX, p.viewportX1, p.viewportX2, z, xFrom, xTo);
    WorldSpan(p.viewportY0, shipY, p.viewportY1, p.viewportY2, z, yFrom, yTo);
    const double firstRow =
        std::floor((yFrom - static_cast<double>(d.yMin)) / static_cast<double>(d.rowHeight));
    const double lastRow =
        std::floor((yTo - static_cast<double>(d.yMin)) / static_cast<double>(d.rowHeight));
    // Decided while still in double, since a row number outside the unsigned range must not reach
    // the casts below.
    if (lastRow < 0 || firstRow >= d.rows) continue;
    const auto r0 = static_cast<std::uint32_t>(std::max(firstRow, 0.0));
    const auto r1 = static_cast<std::uint32_t>(std::min(lastRow, d.rows - 1.0));
    for (std::uint32_t r = r0; r <= r1; ++r) {
      const std::uint32_t begin = rowStart_[d.firstRow + r], end = rowStart_[d.firstRow + r + 1];
      auto e = static_cast<std::uint32_t>(
          std::lower_bound(entryX_.begin() + begin, entryX_.begin() + end, xFrom,
                           [](float x, double bound) { return x < bound; }) -
          entryX_.begin());
      for (; e < end && entryX_[e] <= xTo; ++e) {
        const std::uint32_t i = entryPosition_[e];
        write[n] = i;
        n += (i < limit) & Project(stars_[i], p).inside;
      }
    }
  }
  for (std::uint32_t i : irregular_) {
    write[n] = i;
    n += (i < limit) & Project(stars_[i], p).inside;
  }
  // Candidates came in depth, row and x order; sorting the positions restores list order, which
  // decides which star is drawn over another.
  std::sort(write, write + n);
  return {write, n};
}

std::span<const std::uint32_t> StarIndex::Positions(const Camera& view, int budget) const {
  if (stars_.empty()) return {};
  // Clamping first keeps a negative budget from turning into a huge unsigned limit.
  return Collect(view, static_cast<std::uint32_t>(std::max(budget, 1)));
}

std::vector<std::uint32_t> StarIndex::Visible(const Camera& view, int budget) const {
  const std::span<const std::uint32_t> positions = Positions(view, budget);
  return {positions.begin(), positions.end()};
}

void StarIndex::Draw(const Camera& view, int budget, const TImage& image) const {
  for (std::uint32_t i : Positions(view, budget)) stars_[i].draw(view, image);
}
