// How alike two renderings of one page are, for comparing our raster output with other renderers of the
// PDF we made. Both pictures are cut into 4 x 4 pixel blocks (which hides anti-aliasing and sub-pixel
// placement); a block counts when it holds ink in either picture (mean grey below 240 of 255), and
// matches when its mean grey levels differ by at most 32. Different pages of text score about 0.3, one
// page drawn by two renderers 0.85 and more. Pictures of different sizes are compared over their common area.
#pragma once

#include <string>

namespace zod::cairodev {

// Share of the inked blocks that match, from 0 to 1 (1 when neither picture has ink); -1 when either
// PNG file cannot be read.
double PixelSimilarity(const std::string& pngA, const std::string& pngB);

}  // namespace zod::cairodev
