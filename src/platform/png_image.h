// Decoding of the embedded PNG pictures into TImage frames.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/backend.h"

struct ImageLoadOptions {
  int cellWidth = 0;  // 0: the whole picture is one frame
  int cellHeight = 0;
  int firstCell = 0;
  int cellCount = 1;
  bool centreHandle = false;
  bool masked = false;
  Rgb mask{0, 0, 0};  // pixels of this colour become fully transparent
};

// An id no other image has had in this run.
std::uint64_t NewImageId();

// Decodes the embedded picture `name` ('\\' or '/' separators). An unknown name or a
// picture that does not decode gives an image with no frames.
TImage LoadPngImage(std::string_view name, const ImageLoadOptions& options);

// Decodes PNG bytes to 0xAARRGGBB pixels; false if they are not a PNG picture.
bool DecodePng(const unsigned char* data, std::size_t size, int& width, int& height,
               std::vector<Argb>& pixels);
