// Writing rendered bitmaps to PNG or JPEG files (libpng, libjpeg), through a temporary sibling renamed
// over the target so that a failed write never leaves half a file.
#pragma once

#include <zaz20/zaz20.h>

#include <string>

namespace zcli {

enum class BitmapFormat { Png, Jpeg };

// Writes a 32-bit BGRA bitmap (straight alpha; JPEG drops it over white). Throws Failure.
void WriteBitmap(const CCA_Dib& dib, BitmapFormat format, const std::string& path);

}  // namespace zcli
