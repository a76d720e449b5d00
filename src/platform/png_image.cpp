/*
 * Turns PNG bytes into 0xAARRGGBB pixels and cuts embedded pictures into equally sized frames. A
 * load finds the picture by name, decodes it whole through libpng's simplified API, clears the
 * mask colour, then copies the cells out row by row. A failed load returns an image without
 * frames, and only one with frames takes a new id.
 */
#include "platform/png_image.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "platform/embedded_files.h"

std::uint64_t NewImageId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

bool DecodePng(const unsigned char* data, std::size_t size, int& width, int& height,
               std::vector<Argb>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian bytes B, G, R, A make 0xAARRGGBB
  // The limit holds the pixel buffer to 16384 * 16384 * 4 bytes, 1 GiB.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  static_assert(sizeof(Argb) == 4);
  // Stride 0 means rows packed without gaps, as the frame copying in LoadPngImage expects.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  if constexpr (std::endian::native != std::endian::little) {
    for (Argb& p : pixels)
      p = (p >> 24) | ((p >> 8) & 0xFF00u) | ((p << 8) & 0xFF0000u) | (p << 24);
  }
  return true;
}

TImage LoadPngImage(std::string_view name, const ImageLoadOptions& o) {
  std::string key(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  const EmbeddedFile* file = nullptr;
  for (std::size_t i = 0; i < kEmbeddedFileCount; ++i)
    if (key == kEmbeddedFiles[i].name) file = &kEmbeddedFiles[i];
  TImage out;
  int width = 0, height = 0;
  std::vector<Argb> pixels;
  if (!file || !DecodePng(file->data, file->size, width, height, pixels)) return out;

  if (o.masked) {
    Argb maskRgb = (Argb{o.mask.r} << 16) | (Argb{o.mask.g} << 8) | o.mask.b;
    // The comparison ignores alpha, so translucent pixels of the mask colour are cleared too.
    for (Argb& p : pixels)
      if ((p & 0xFFFFFFu) == maskRgb) p = 0;
  }
  bool whole = o.cellWidth <= 0 || o.cellHeight <= 0;
  // A cell larger than the picture shrinks to it, which keeps columns and rows at least 1.
  out.width = whole ? width : std::min(o.cellWidth, width);
  out.height = whole ? height : std::min(o.cellHeight, height);
  int columns = width / out.width;
  int rows = height / out.height;
  int count = whole ? 1 : std::clamp(o.cellCount, 0, columns * rows);
  for (int i = 0; i < count; ++i) {
    long long cell = static_cast<long long>(whole ? 0 : o.firstCell) + i;
    // Starting near the last cell gives fewer frames than asked; a negative start gives none.
    if (cell < 0 || cell >= static_cast<long long>(columns) * rows) break;
    // With 32-pixel cells in a picture 100 wide there are 3 columns: cell 4 starts at x = 32 in
    // the second row, and the last 4 pixel columns go unused.
    int cx = static_cast<int>(cell % columns) * out.width;
    int cy = static_cast<int>(cell / columns) * out.height;
    std::vector<Argb> frame(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
      std::copy_n(pixels.begin() + static_cast<size_t>(cy + y) * width + cx, out.width,
                  frame.begin() + static_cast<size_t>(y) * out.width);
    out.frames.push_back(std::move(frame));
  }
  // A fresh image also drops the width and height set above.
  if (out.frames.empty()) return TImage{};
  if (o.centreHandle) out.handleX = out.width / 2.0f, out.handleY = out.height / 2.0f;
  out.id = NewImageId();
  return out;
}
