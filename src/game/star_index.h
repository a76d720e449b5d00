// The starfield sorted for drawing: stars grouped by depth, each depth cut into rows of
// world y, each row sorted by world x. A view then visits only the stars near its own
// rectangle instead of the whole list, and still draws them in list order.
//
// Built from a list and valid while the list's stamp is unchanged; the scenery keeps one
// and rebuilds it when the list changes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "game/star.h"
#include "game/tlist.h"

class Camera;

class StarIndex {
 public:
  void Build(const TList<Star>& list);
  bool IsBuiltFrom(const TList<Star>& list) const { return built_ && stamp_ == list.Stamp(); }

  // Draws, in list order, those of the first `budget` stars (at least one) whose glyph
  // handle falls strictly inside the view.
  void Draw(const Camera& view, int budget, const TImage& image) const;

  // The list positions Draw would draw, in order, without drawing them.
  std::vector<std::uint32_t> Visible(const Camera& view, int budget) const;

 private:
  struct Depth {
    std::int32_t z = 0;
    std::int64_t yMin = 0, rowHeight = 1;
    std::uint32_t firstRow = 0;  // into rowStart_
    std::uint32_t rows = 0;
  };

  // The positions to draw, in list order, in scratch_: valid until the next call.
  std::span<const std::uint32_t> Positions(const Camera& view, int budget) const;
  std::span<const std::uint32_t> Collect(const Camera& view, std::uint32_t limit) const;
  std::span<const std::uint32_t> CollectAll(const Camera& view, std::uint32_t limit) const;

  bool built_ = false;
  bool indexed_ = false;  // false: too many depths to index; every star is tested
  std::uint64_t stamp_ = 0;
  std::vector<Star> stars_;  // list order
  std::vector<Depth> depths_;
  std::vector<std::uint32_t> rowStart_;       // per row, the first entry; one past the end too
  std::vector<float> entryX_;                 // the star's x as the projection reads it
  std::vector<std::uint32_t> entryPosition_;  // the star's place in the list
  std::vector<std::uint32_t> irregular_;      // stars at depth 0 or less, tested each time
  mutable std::vector<std::uint32_t> scratch_;
};
