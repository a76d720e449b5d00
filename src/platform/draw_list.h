// A frame's drawing as data: the backend primitives, in the order they were called, with
// the state each needs. A backend records calls here and draws the whole list when the
// frame is shown or its pixels are read, so that it can draw it in parts (the software
// canvas, on several threads) or in large batches.
//
// Points in a row with the same blend and clip rectangle stay one batch, a lone Point
// being a spark of the state's colour and alpha. The caller's picture may be gone by the
// time the list is drawn: the list draws its own copy, made once per picture id (a
// picture's pixels do not change while it keeps its id) and for every draw of a picture
// without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/spark.h"

struct DrawCommand {
  enum class Kind : std::uint8_t { kClear, kPixelRects, kPoints, kSolidRect, kImage };
  Kind kind;
  DrawState state;  // kClear: state.color and state.viewport only
  // kPixelRects: rects [first, first + count); kPoints: sparks; kSolidRect and kImage:
  // placed [first].
  std::uint32_t first = 0, count = 0;
};

// A rectangle or picture frame and where it lands.
struct PlacedArea {
  const TImage* image = nullptr;  // null for a solid rectangle
  int frame = 0;
  double width = 0, height = 0;
  Placement placement;
};

class DrawList {
 public:
  void Clear(const Rect& viewport, Rgb color);
  // A point that joins the open batch costs a comparison of the blend and clip and one
  // spark stored; anything else goes the way of Points.
  void Point(int x, int y, const DrawState& state) {
    if (JoinsPoints(state)) {
      sparks_.push_back({x, y, state.color.r, state.color.g, state.color.b, state.alpha});
      ++commands_.back().count;
      return;
    }
    const Spark spark{x, y, state.color.r, state.color.g, state.color.b, state.alpha};
    Points(&spark, 1, state);
  }
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state);
  void Points(const Spark* sparks, std::size_t count, const DrawState& state);
  void SolidRect(double width, double height, const Placement& p, const DrawState& state);
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state);

  bool Empty() const { return commands_.empty(); }
  // Forgets the commands, keeping the memory for the next frame and the copies of
  // pictures with an id (unless they grow past a bound).
  void Reset();

  const std::vector<DrawCommand>& Commands() const { return commands_; }
  const Rect* RectsOf(const DrawCommand& c) const { return rects_.data() + c.first; }
  const Spark* SparksOf(const DrawCommand& c) const { return sparks_.data() + c.first; }
  const PlacedArea& PlacedOf(const DrawCommand& c) const { return placed_[c.first]; }

 private:
  // The last command when it is a batch of `kind` that `state` may join.
  DrawCommand* Joinable(DrawCommand::Kind kind, const DrawState& state);
  // Whether the last command is a batch of points that `state` may join.
  bool JoinsPoints(const DrawState& state) const {
    if (commands_.empty()) return false;
    const DrawCommand& last = commands_.back();
    const Rect &a = last.state.viewport, &b = state.viewport;
    return last.kind == DrawCommand::Kind::kPoints && last.state.blend == state.blend &&
           a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
  // The list's own copy of a picture.
  const TImage& Keep(const TImage& image);

  std::vector<DrawCommand> commands_;
  std::vector<Rect> rects_;
  std::vector<Spark> sparks_;
  std::vector<PlacedArea> placed_;
  std::unordered_map<std::uint64_t, std::unique_ptr<TImage>> kept_;  // by id
  std::size_t keptBytes_ = 0;
  // Copies this frame's commands still use: of pictures without an id, and replaced ones.
  std::deque<std::unique_ptr<TImage>> frameCopies_;
};
