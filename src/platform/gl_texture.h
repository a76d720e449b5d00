// Texture set-up shared by the OpenGL backend's pictures, its kept frame and its spark layer.
#pragma once

#include <SDL_opengl.h>

#include <cstdint>

// The least power of two at or above n: a texture side for drivers that need one.
inline std::int64_t NextPowerOfTwo(std::int64_t n) {
  std::int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

// Sampling of the bound 2D texture: `filter` for minifying and magnifying (GL_NEAREST for
// whole pixels, GL_LINEAR for smooth scaling), clamped at the edges.
inline void SetTextureSampling(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}
