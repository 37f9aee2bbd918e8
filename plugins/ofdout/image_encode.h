// Encoders for rendered pages: PNG (cairo), JPEG (libjpeg) and multi-page TIFF (libtiff). Pages arrive as
// cairo RGB24 image surfaces on a white background.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zod::ofdout {

bool EncodePng(cairo_surface_t* page, std::vector<uint8_t>& out, std::string* error);
bool EncodeJpeg(cairo_surface_t* page, int quality, double dpi, std::vector<uint8_t>& out,
                std::string* error);
// One TIFF page per surface (RGB, deflate), each tagged with its resolution.
bool EncodeTiff(const std::vector<cairo_surface_t*>& pages, double dpi, std::vector<uint8_t>& out,
                std::string* error);

}  // namespace zod::ofdout
