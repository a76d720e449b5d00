// Small pictures built from text rows for platform tests: '.' is transparent, any other
// character an opaque pixel of the colour the legend gives it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/png_image.h"

inline TImage ImageFromRows(const std::vector<std::string>& rows,
                            const std::map<char, Argb>& legend = {{'X', 0xFFFFFFFFu}},
                            bool centreHandle = true) {
  TImage image;
  image.height = static_cast<int>(rows.size());
  image.width = static_cast<int>(rows.front().size());
  std::vector<Argb> pixels;
  for (const std::string& row : rows)
    for (char c : row) pixels.push_back(c == '.' ? 0u : legend.at(c));
  image.frames.push_back(pixels);
  if (centreHandle) image.handleX = image.width / 2.0f, image.handleY = image.height / 2.0f;
  image.id = NewImageId();
  return image;
}

inline TImage SolidImage(int width, int height) {
  return ImageFromRows(std::vector<std::string>(height, std::string(width, 'X')));
}
