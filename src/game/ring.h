// The view rings as whole-pixel rectangles instead of single points, computed once per
// centre and radius.
#pragma once

#include <vector>

#include "platform/pixel_rect.h"

// The pixels that plotCircle's points land on, merged into level and upright runs. A pixel
// that n points share is covered by n rectangles, so the ring blends exactly as its points.
const std::vector<Rect>& RingRects(float x, float y, float r);
