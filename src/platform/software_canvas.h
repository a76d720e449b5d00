// A 32-bit frame buffer drawn in software with the pixel rules every backend follows. The
// headless backend and the window-surface backend draw on one; hit tests and turned
// pictures use its sampling too.
//
// The rules are those of one double-precision computation per pixel (SampleBilinear,
// ScreenToTexel, and the blend below); the canvas reaches the same bytes faster:
// - rectangles and pictures walk, row by row, only the span of pixels whose centres map
//   inside them, found by searching the same double-precision mapping;
// - pictures keep, per frame, their texels as floats and the box of their visible texels;
//   a row walks four pixels at a time (eight with AVX2), its texel coordinates stepped in
//   fixed point and computed exactly near a texel's edge; a pixel is blended in single precision
//   and recomputed the exact way only when a channel lands within rounding distance of a step
//   between two bytes;
// - each row remembers which of its tiles were drawn on since it was cleared, and a clear in
//   the same colour rewrites only those;
// - a list drawn on one thread leaves alone the blocks of pixels whose commands are exactly
//   those that drew them last time onto a clear covering them (the panel's texts and bars in
//   most frames): such a block already holds what they would draw.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/draw_list.h"
#include "platform/write_prefetch.h"

class WorkerPool;

// Where the compiler can make functions for AVX2 beside the rest, pictures' rows step eight
// pixels at a time on processors that have it (platform/wide_picture_row.h).
#if defined(__GNUC__) && defined(__x86_64__)
#define ORVANDEL_WIDE_PICTURE_ROWS 1
#endif

// What a list's command may touch: pixels [x0, x1) x [y0, y1) (none when empty), and for
// points the first of its band offsets.
struct PlannedCommand {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint32_t points = 0;
};

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1
};

// Bilinear sample of a frame at texel-space point (u, v); texel i covers [i, i + 1).
// Texels outside the frame are transparent black.
Rgba SampleBilinear(const TImage& image, int frame, double u, double v);

// Inverse of the placement: the texel-space point that lands on screen point (px, py).
void ScreenToTexel(const Placement& p, double px, double py, double& u, double& v);

// Screen bounding box of a width x height area placed by p. False if not finite.
bool PlacedBounds(double width, double height, const Placement& p, double& x0, double& y0,
                  double& x1, double& y1);

// The pixel rectangle [px0, px1) x [py0, py1) whose centres may lie in the placed area,
// clipped to `clip`. False when empty.
bool CoveredPixels(double width, double height, const Placement& p, const Rect& clip, int& px0,
                   int& py0, int& px1, int& py1);

class SoftwareCanvas {
 public:
  SoftwareCanvas() = default;
  SoftwareCanvas(const SoftwareCanvas&) = delete;  // it may draw into memory it does not own
  SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;
  SoftwareCanvas(SoftwareCanvas&&) = default;
  SoftwareCanvas& operator=(SoftwareCanvas&&) = default;

  // A black canvas of its own.
  void Resize(int width, int height);
  // A black canvas in memory that someone else owns (a window's pixels), rows of `width`
  // pixels one after the other; it must outlive the drawing.
  void DrawInto(Argb* pixels, int width, int height);
  // Moves the picture drawn so far into memory of the canvas's own.
  void KeepInOwnMemory();
  int Width() const { return width_; }
  int Height() const { return height_; }
  Argb At(int x, int y) const;  // 0xFF000000 outside
  std::span<const Argb> Pixels() const {
    return {data_, static_cast<size_t>(width_) * static_cast<size_t>(height_)};
  }

  void Clear(const Rect& viewport, Rgb color);
  void Point(int x, int y, const DrawState& state);
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state);
  // Each spark as Point with its own colour and alpha, in order.
  void Points(const Spark* sparks, std::size_t count, const DrawState& state);
  void SolidRect(double width, double height, const Placement& p, const DrawState& state);
  // Pictures are read by id: a picture's pixels must not change while it keeps its id.
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state);
  TPixmap Grab(int x, int y, int width, int height) const;
  // Someone else wrote into the memory the canvas draws into: any pixel may hold anything.
  void PixelsWritten();

  // Draws a frame's list exactly as its calls one after the other would, cut into bands of
  // rows that the pool's threads draw at once: every pixel is drawn by one band only, by the
  // same commands in the same order, and a pixel's value depends on nothing else. Bands are
  // `bandRows` high, or by default some 128 KiB of pixels, so that a band stays in the
  // core's cache while its commands are drawn; each band visits only the commands that
  // touch its rows, and only its own points. A list of little work (an empty frame, the
  // title, ordinary play) is drawn on the calling thread alone, in one band unless
  // `bandRows` is given, so that the pool's threads stay asleep.
  void Draw(const DrawList& list, WorkerPool& pool, int bandRows = 0);
  // The blocks Draw compares with what drew them last: kBlockWidth x kBlockHeight pixels,
  // a whole number of tiles wide on canvases up to 32768 pixels wide (else a clear of a block
  // rewrites some pixels more than it must).
  static constexpr int kBlockWidth = 128, kBlockHeight = 32;
  // Below this much work (about a pixel blended each) a list is drawn on the calling thread:
  // kWorkAlone unless set here (a benchmark's). Ordinary play counts 70,000 to 80,000 a
  // frame on average and at most some 110,000, drawn in about half a millisecond; 150,000
  // sparks take some 3.5 ms on one core (BM_SparksOnOneOrAllThreads).
  static constexpr std::uint64_t kWorkAlone = 150000;
  void SetWorkAlone(std::uint64_t work) { workAlone_ = work; }
  // The work Draw counts for a list.
  static std::uint64_t WorkOf(const DrawList& list);
  // Pictures' rows are stepped sixteen pixels at a time where the processor can (AVX-512),
  // else eight (AVX2), else four; all give the same bytes. This keeps to at most `pixels`.
  void UseStepPixels(int pixels);
  // The most pixels a step takes on this processor.
  static int MostStepPixels();

  // One frame of a picture made ready for fast sampling.
  struct PreparedFrame {
    struct alignas(16) Texel {
      float c[4];  // r, g, b, a in 0..1
    };
    const Argb* source = nullptr;  // what it was made from, to notice a changed picture
    int stride = 0;                // width + 2: a transparent border all round
    std::vector<Texel> texels;
    std::vector<Argb> pixels;  // the picture's own, with the same border
    // Per quad of 2 x 2 texels from (i - 1, j - 1): 0 when one of them shows, else the
    // Chebyshev distance to the nearest such quad (at most 254).
    std::vector<std::uint8_t> clearReach;
    bool visible = false;  // some texel is not fully transparent
    // Texel-space box outside which every sample is fully transparent.
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };

 private:
  Rect Clip(const Rect& viewport) const;
  // A picture without an id is prepared into `scratch`.
  const PreparedFrame* Prepare(const TImage& image, int frame, PreparedFrame* scratch);
  // The placed area's pixels within [x0, x1) x [y0, y1), a part of those CoveredPixels gives.
  void SolidRectPixels(double width, double height, const Placement& p, const DrawState& s, int x0,
                       int y0, int x1, int y1);
  void PreparedImage(const TImage& image, int frame, const PreparedFrame* f, const Placement& p,
                     const DrawState& s, int x0, int y0, int x1, int y1);
  // A spark that lands on a band, at its pixel counted from the band's first.
  struct PlacedSpark {
    std::uint32_t pixel;
    std::uint8_t r, g, b;
    float alpha;
  };
  template <bool mask>
  void PlacedSparks(int y0, const PlacedSpark* sparks, std::size_t count);
  // Each spark within `clip` as Point would draw it.
  template <bool mask>
  void ClippedSparks(const Spark* sparks, std::size_t count, const Rect& clip);
  // Tracking of what the pixels hold, so that a clear rewrites only what was drawn since the
  // last: in row y every pixel has the colour rowColour_[y] except perhaps those of the tiles
  // (runs of 1 << tileShift_ pixels, at most kMostTiles a row) whose bits are set in
  // dirty_[y]. Stars, rings and frames are a few pixels wide, so tiles are kept small. A
  // band keeps its own rows' entries.
  static constexpr int kTileWords = 4;
  static constexpr int kMostTiles = 64 * kTileWords;
  struct TileSet {
    std::uint64_t word[kTileWords] = {};
    TileSet& operator|=(const TileSet& other) {
      for (int i = 0; i < kTileWords; ++i) word[i] |= other.word[i];
      return *this;
    }
    void Add(std::uint32_t tile) { word[tile >> 6] |= std::uint64_t{1} << (tile & 63); }
  };
  void TrackBlack();  // the canvas was just filled with black
  // The tiles that [x0, x1) touches.
  TileSet Tiles(int x0, int x1) const {
    TileSet tiles;
    if (x0 >= x1) return tiles;
    const int first = x0 >> tileShift_, last = (x1 - 1) >> tileShift_;
    for (int w = first >> 6; w <= last >> 6; ++w) {
      const int from = std::max(first - 64 * w, 0), to = std::min(last - 64 * w, 63);
      tiles.word[w] = (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from);
    }
    return tiles;
  }
  void MarkRows(int x0, int x1, int y0, int y1) {
    if (x0 >= x1) return;
    const TileSet tiles = Tiles(x0, x1);
    const int first = (x0 >> tileShift_) >> 6, last = ((x1 - 1) >> tileShift_) >> 6;
    for (int y = y0; y < y1; ++y)
      for (int w = first; w <= last; ++w) dirty_[static_cast<size_t>(y)].word[w] |= tiles.word[w];
  }
  // Asks for pixel (x, y) of the canvas, if it is one, to be brought into the cache to be
  // written.
  void PrefetchPixel(std::int64_t x, std::int64_t y) const {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      PrefetchForWriting(data_ + static_cast<size_t>(y) * static_cast<size_t>(width_) +
                         static_cast<size_t>(x));
  }
  // Asks for every page of memory that pixels [x0, x1) x [y0, y1) lie on. Between frames the
  // program sleeps, and the processor forgets where the canvas's pages are: finding each
  // costs a walk of the page tables, which the drawing would meet one at a time, waiting for
  // each, whereas asked for one after the other, the walks overlap.
  void PrefetchPages(int x0, int y0, int x1, int y1) const;
  // Clear's fill of [x0, x1) x [y0, y1), writing only pixels that may differ.
  void Fill(int x0, int x1, int y0, int y1, Argb value);
  // Finds the rows each command touches and which bands draw it; with several bands, sorts
  // points by band.
  void PlanList(const DrawList& list, int bands);
  // Counts the sparks of chunk `chunk` per band, or (place) copies them to their places.
  void SortSparks(const DrawList& list, int chunk, int bands, bool place);
  // Turns the chunks' counts into the places of their sparks.
  void PlaceChunks(int bands);
  void DrawBand(const DrawList& list, int band, int y0, int y1);
  // The list on one thread, but only where its blocks' commands differ from the last list's.
  void DrawChanged(const DrawList& list);
  // The list's commands within [x0, x1) x [y0, y1) only.
  void DrawArea(const DrawList& list, int x0, int y0, int x1, int y1);
  // Command i of `list` within pixels [x0, x1) x [y0, y1), which lie within its plan.
  void DrawCommandWithin(const DrawList& list, std::size_t i, int x0, int y0, int x1, int y1);
  // Whether command i of `list` draws exactly what kept command j drew.
  bool SameAsKept(const DrawList& list, std::uint32_t i, std::uint32_t j) const;
  // The list's commands and its blocks' commands, for the next list to compare with.
  void KeepBlocks(const DrawList& list);
  template <bool unitScale, bool mask, bool tinted, int steps>
  void ImageRows(const PreparedFrame& f, const Placement& p, const DrawState& s, int x0, int y0,
                 int x1, int y1);
#if defined(ORVANDEL_WIDE_PICTURE_ROWS)
  // ImageRows stepping eight pixels at a time, all of it compiled for AVX2.
  template <bool unitScale, bool mask, bool tinted>
  [[gnu::target("avx2"), gnu::flatten]] void WideImageRows(const PreparedFrame& f,
                                                           const Placement& p, const DrawState& s,
                                                           int x0, int y0, int x1, int y1);
  // And sixteen, compiled for AVX-512.
  template <bool unitScale, bool mask, bool tinted>
  [[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void WidestImageRows(
      const PreparedFrame& f, const Placement& p, const DrawState& s, int x0, int y0, int x1,
      int y1);
#endif

  int width_ = 0;
  int height_ = 0;
  Argb* data_ = nullptr;
  std::vector<Argb> own_;
  std::uint64_t workAlone_ = kWorkAlone;
  int stepPixels_ = MostStepPixels();
  int tileShift_ = 0;
  std::vector<TileSet> dirty_;
  std::vector<Argb> rowColour_;
  // Frames stay where they are while more are added: a list being drawn points at them.
  std::unordered_map<std::uint64_t, std::deque<PreparedFrame>> prepared_;
  PreparedFrame unnamed_;  // a picture without an id is prepared afresh on every draw
  // For the list being drawn: each command's prepared picture, and those of pictures
  // without an id.
  std::vector<const PreparedFrame*> listPrepared_;
  std::deque<PreparedFrame> listUnnamed_;
  // The plan of the list being drawn: per command the pixels it may touch and, for points,
  // where its bands' runs of bandSparks_ begin in pointBandStart_.
  std::vector<PlannedCommand> plan_;
  int bandRows_ = 0;
  std::vector<std::uint32_t> bandOfRow_;
  // Per band, the commands that touch its rows, in the list's order:
  // bandCommands_[bandStart_[b] .. bandStart_[b + 1]).
  std::vector<std::uint32_t> bandStart_, bandCommands_;
  // Per points command, bands + 1 offsets into bandSparks_: the sparks that land on each
  // band, in the command's order, one band's after the other's.
  std::vector<std::uint32_t> pointBandStart_, binCursor_;
  std::vector<PlacedSpark> bandSparks_;
  // A points command's sparks [first, end), sorted on one thread; per chunk and band, the
  // chunk's count and then the next place of its sparks.
  struct SparkChunk {
    std::uint32_t command, first, end;
  };
  std::vector<SparkChunk> sparkChunks_;
  std::vector<std::uint32_t> chunkBands_;
  // What DrawChanged compares with. A block's commands are blockCommands_[blockStart_[b] ..
  // blockStart_[b + 1]) of the list being drawn, keptBlock* the same of the last list drawn.
  // keptCovered_[b]: block b holds exactly what its kept commands draw, the first being a
  // clear that covers it. Only while keptUsable_: any other drawing, pixels written behind
  // the canvas's back, a new size or a list drawn in bands forget it all.
  struct KeptArea {
    std::uint64_t id;  // the picture's, 0 for a solid rectangle
    int frame, frames, imageWidth, imageHeight;
    double width, height;
    Placement placement;
  };
  static constexpr std::uint64_t kMostBlockEntries = std::uint64_t{1} << 20;
  int blockColumns_ = 0, blockRows_ = 0;
  std::vector<PlannedCommand> box_;  // per command, the pixels it may touch
  std::vector<std::uint32_t> blockStart_, blockCommands_, keptBlockStart_, keptBlockCommands_;
  std::vector<std::uint8_t> blockChanged_, blockCovered_, keptCovered_;
  // Per command: the kept one it was last compared with (or -1), and whether they matched.
  std::vector<std::int64_t> comparedWith_;
  std::vector<std::uint8_t> sameAsCompared_;
  bool keptUsable_ = false;
  std::vector<DrawCommand> keptCommands_;
  std::vector<Rect> keptRects_;
  std::vector<Spark> keptSparks_;
  std::vector<KeptArea> keptAreas_;
};
