// The view rings as whole-pixel rectangles instead of single points, computed once per
// centre and radius.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/pixel_rect.h"

// The runs of the rings drawn lately, by centre and radius: a view draws the same two rings
// every frame.
class RingCache {
 public:
  // The pixels that plotCircle's points land on, merged into level and upright runs. A
  // pixel that n points share is covered by n rectangles, so the ring blends exactly as its
  // points. Valid until the next call.
  const std::vector<Rect>& Rects(float x, float y, float r);

 private:
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::vector<Rect>> cache_;
  std::vector<Rect> uncached_;
};
