// The pictures compiled into the program, by their path below the source tree.
#pragma once

#include <cstddef>

struct EmbeddedFile {
  const char* name;  // with '/' separators, e.g. "img/stars.png"
  const unsigned char* data;
  std::size_t size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
