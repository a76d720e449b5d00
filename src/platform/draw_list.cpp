/*
 * Records drawing calls as commands that refer by index into shared arrays of rectangles, sparks
 * and placed areas. A call may extend the last command instead of adding one, which keeps the
 * drawing order and leaves each batch's items contiguous. Pictures are copied through Keep, and
 * commands hold pointers to those copies, so Reset may run only once the recorded commands have
 * been drawn.
 */
#include "platform/draw_list.h"

namespace {

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// Looks at the last command only, as joining an earlier one would draw over what came between. The
// pointer is good until the next push to commands_.
DrawCommand* DrawList::Joinable(DrawCommand::Kind kind, const DrawState& state) {
  if (commands_.empty()) return nullptr;
  DrawCommand& last = commands_.back();
  if (last.kind != kind || last.state.blend != state.blend ||
      !SameRect(last.state.viewport, state.viewport))
    return nullptr;
  return &last;
}

void DrawList::Clear(const Rect& viewport, Rgb color) {
  DrawState state;
  state.color = color;
  state.viewport = viewport;
  commands_.push_back({DrawCommand::Kind::kClear, state});
}

void DrawList::PixelRects(const Rect* rects, std::size_t count, const DrawState& state) {
  // Rectangles of one colour and alpha draw alike in one batch.
  DrawCommand* last = Joinable(DrawCommand::Kind::kPixelRects, state);
  // A rectangle has no colour of its own, unlike a spark, so a new colour or alpha needs a new
  // command. Three red rectangles, two more red, then a blue one give ranges (0, 5) and (5, 1).
  if (last == nullptr || last->state.alpha != state.alpha || last->state.color.r != state.color.r ||
      last->state.color.g != state.color.g || last->state.color.b != state.color.b) {
    commands_.push_back(
        {DrawCommand::Kind::kPixelRects, state, static_cast<std::uint32_t>(rects_.size()), 0});
    last = &commands_.back();
  }
  rects_.insert(rects_.end(), rects, rects + count);
  last->count += static_cast<std::uint32_t>(count);
}

void DrawList::Points(const Spark* sparks, std::size_t count, const DrawState& state) {
  DrawCommand* last = Joinable(DrawCommand::Kind::kPoints, state);
  if (last == nullptr) {
    commands_.push_back(
        {DrawCommand::Kind::kPoints, state, static_cast<std::uint32_t>(sparks_.size()), 0});
    last = &commands_.back();
  }
  sparks_.insert(sparks_.end(), sparks, sparks + count);
  last->count += static_cast<std::uint32_t>(count);
}

void DrawList::SolidRect(double width, double height, const Placement& p, const DrawState& state) {
  commands_.push_back(
      {DrawCommand::Kind::kSolidRect, state, static_cast<std::uint32_t>(placed_.size()), 1});
  placed_.push_back({nullptr, 0, width, height, p});
}

void DrawList::Image(const TImage& image, int frame, const Placement& p, const DrawState& state) {
  commands_.push_back(
      {DrawCommand::Kind::kImage, state, static_cast<std::uint32_t>(placed_.size()), 1});
  placed_.push_back({&Keep(image), frame, static_cast<double>(image.width),
                     static_cast<double>(image.height), p});
}

const TImage& DrawList::Keep(const TImage& image) {
  if (image.id == 0) return *frameCopies_.emplace_back(std::make_unique<TImage>(image));
  // A new id gets a null entry here, filled below. The images live on the heap, so pointers in
  // placed_ stay valid when the map rehashes.
  std::unique_ptr<TImage>& kept = kept_[image.id];
  // Only the dimensions and frame count are compared; changed pixels under the same id go
  // unnoticed.
  if (kept != nullptr && kept->width == image.width && kept->height == image.height &&
      kept->frames.size() == image.frames.size())
    return *kept;
  // New, or a picture that broke the rule of its id: this frame's commands keep the old copy.
  if (kept != nullptr) frameCopies_.push_back(std::move(kept));
  kept = std::make_unique<TImage>(image);
  for (const std::vector<Argb>& f : image.frames) keptBytes_ += f.size() * sizeof(Argb);
  return *kept;
}

void DrawList::Reset() {
  commands_.clear();
  rects_.clear();
  sparks_.clear();
  placed_.clear();
  frameCopies_.clear();
  // Pictures made afresh again and again (each with a new id) must not pile up.
  constexpr std::size_t kMaxKeptBytes = std::size_t{256} << 20;
  // Dropping the copies is possible here because placed_ is already empty; doing it in Keep would
  // leave earlier commands with dangling pointers.
  if (keptBytes_ > kMaxKeptBytes) kept_.clear(), keptBytes_ = 0;
}
