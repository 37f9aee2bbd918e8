/*
 * Loads two PNGs, averages grey over 4 × 4 blocks of their common area, and reports the share of
 * inked blocks whose means lie within tolerance. A block counts as inked when either picture has
 * ink there. BlockGrey does the averaging for one picture. PixelSimilarity compares the two block
 * lists, which line up because both are built with the same w and h.
 */
#include "cairodev/pixel_similarity.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zod::cairodev {

namespace {

constexpr int kBlock = 4;
constexpr double kInk = 240;       // mean grey below this is ink
constexpr double kTolerance = 32;  // largest difference of mean grey in a matching block

// Mean grey level of every block of the picture's top-left w x h pixels (white behind transparency).
std::vector<double> BlockGrey(cairo_surface_t* s, int w, int h) {
    // Edge blocks may be partial: w of 10 gives 3 columns, the last averaging only 2 pixels, since
    // each block is divided by its own count.
    int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    std::vector<double> sum(size_t(bw) * bh, 0), count(sum.size(), 0);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            // RGB24 pictures are taken as opaque. With alpha, adding (1 - a) × 255 to the
            // premultiplied channels gives grey over white, so a transparent pixel reads 255 and a
            // half-transparent black one reads 127.5.
            double a = alpha ? ((p >> 24) & 0xFF) / 255.0 : 1;
            // Premultiplied channels: white shows through what is transparent.
            double grey =
                (0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF)) + (1 - a) * 255;
            size_t b = size_t(y / kBlock) * bw + x / kBlock;
            sum[b] += grey;
            count[b] += 1;
        }
    }
    for (size_t i = 0; i < sum.size(); ++i) sum[i] /= std::max(1.0, count[i]);
    return sum;
}

}  // namespace

double PixelSimilarity(const std::string& pngA, const std::string& pngB) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(pngA.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(pngB.c_str());
    double result = -1;
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        int w = std::min(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
        int h = std::min(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
        std::vector<double> ga = BlockGrey(a, w, h), gb = BlockGrey(b, w, h);
        size_t inked = 0, matched = 0;
        for (size_t i = 0; i < ga.size(); ++i) {
            if (ga[i] >= kInk && gb[i] >= kInk) continue;
            ++inked;
            if (std::abs(ga[i] - gb[i]) <= kTolerance) ++matched;
        }
        // For example, 100 inked blocks with 85 matching give 0.85. An empty common area, or one
        // without ink, gives 1.
        result = inked ? double(matched) / inked : 1;
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return result;
}

}  // namespace zod::cairodev
