// What stays the same while a match plays: the starfield, the pictures and the screen's
// layout, and the caches the drawing builds from them (the star index, the view rings).
#pragma once

#include "game/ring.h"
#include "game/star.h"
#include "game/star_index.h"
#include "game/tlist.h"
#include "platform/image.h"

struct Scenery {
  TList<Star> starList;
  TImage starsImage;
  TImage ammoImage;
  TImage shipImages[2];

  int screenWidth = 0;
  int screenHeight = 0;
  int viewHeight = 0;
  int minimapX0 = 0, minimapY0 = 0, minimapX1 = 0, minimapY1 = 0;
  int fieldWidth = 8192;
  int fieldHeight = 8192;
  int minimapScaleX = 0, minimapScaleY = 0;

  // Built from starList when the stars are drawn, and again whenever the list changed.
  StarIndex starIndex;
  RingCache rings;
};
