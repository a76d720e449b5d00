#include "game/ring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "platform/numeric.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kMostCachedRings = 16;
constexpr std::size_t kMostCachedPoints = 1 << 16;

struct Pixel {
  int x, y;
};

// Where the ring's points fall, in the order plotCircle plots them.
std::vector<Pixel> RingPixels(float x, float y, float r) {
  std::vector<Pixel> pixels;
  const float step = static_cast<float>(360.0 / (2 * kPi * r));
  float a = 0;
  while (a < 360) {
    pixels.push_back({SaturateFloor(static_cast<float>(x + SinDeg(a) * r)),
                      SaturateFloor(static_cast<float>(y + CosDeg(a) * r))});
    const float next = static_cast<float>(static_cast<double>(a) + step);
    if (!(next > a)) break;  // a negative, NaN or vanishing step would never finish
    a = next;
  }
  return pixels;
}

// Level runs of two or more pixels from rows, then upright runs from what is left. Each
// pixel of `pixels` (no repeats) lands in exactly one rectangle.
void AddRuns(std::vector<Pixel> pixels, std::vector<Rect>& out) {
  std::sort(pixels.begin(), pixels.end(),
            [](Pixel a, Pixel b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  std::vector<Pixel> singles;
  for (std::size_t i = 0; i < pixels.size();) {
    std::size_t j = i + 1;
    while (j < pixels.size() && pixels[j].y == pixels[i].y &&
           std::int64_t{pixels[j].x} == std::int64_t{pixels[j - 1].x} + 1)
      ++j;
    if (j - i >= 2)
      out.push_back({pixels[i].x, pixels[i].y, static_cast<int>(j - i), 1});
    else
      singles.push_back(pixels[i]);
    i = j;
  }
  std::sort(singles.begin(), singles.end(),
            [](Pixel a, Pixel b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  for (std::size_t i = 0; i < singles.size();) {
    std::size_t j = i + 1;
    while (j < singles.size() && singles[j].x == singles[i].x &&
           std::int64_t{singles[j].y} == std::int64_t{singles[j - 1].y} + 1)
      ++j;
    out.push_back({singles[i].x, singles[i].y, 1, static_cast<int>(j - i)});
    i = j;
  }
}

// Layer n holds the pixels plotted more than n times.
std::vector<Rect> RingRuns(float x, float y, float r) {
  std::vector<Pixel> pixels = RingPixels(x, y, r);
  std::sort(pixels.begin(), pixels.end(),
            [](Pixel a, Pixel b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  std::vector<std::pair<Pixel, int>> counted;
  for (const Pixel& p : pixels) {
    if (!counted.empty() && counted.back().first.x == p.x && counted.back().first.y == p.y)
      ++counted.back().second;
    else
      counted.push_back({p, 1});
  }
  std::vector<Rect> rects;
  for (int layer = 0;; ++layer) {
    std::vector<Pixel> layerPixels;
    for (const auto& [p, n] : counted)
      if (n > layer) layerPixels.push_back(p);
    if (layerPixels.empty()) break;
    AddRuns(std::move(layerPixels), rects);
  }
  return rects;
}

std::uint32_t Bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

}  // namespace

const std::vector<Rect>& RingCache::Rects(float x, float y, float r) {
  const auto key = std::make_tuple(Bits(x), Bits(y), Bits(r));
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  std::vector<Rect> rects = RingRuns(x, y, r);
  if (rects.size() > kMostCachedPoints) {  // an absurd radius: drawn, not kept
    uncached_ = std::move(rects);
    return uncached_;
  }
  if (cache_.size() >= kMostCachedRings) cache_.clear();
  return cache_[key] = std::move(rects);
}
