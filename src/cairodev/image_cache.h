// Decoded pictures for the cairo device: one process-wide cache, bounded in bytes, shared by every
// context and thread. A picture is decoded once while it stays cached; concurrent askers wait for the
// first decode instead of decoding again.
#pragma once

#include <cairo.h>
#include <zodedado/nq_device.h>

#include <memory>
#include <string>

namespace zod::cairodev {

// A decoded picture as a cairo image surface (premultiplied ARGB32); the holder keeps it alive.
using SurfaceRef = std::shared_ptr<cairo_surface_t>;

class ImageCache {
public:
    static ImageCache& Instance();
    // The picture of `image` with its mask applied; null with *error when it cannot be decoded or is larger
    // than maxPixels.
    SurfaceRef Get(const NQImage& image, uint64_t maxPixels, std::string* error);
    // Bytes of decoded pixels the cache may hold (default 256 MB).
    void SetBudget(uint64_t bytes);

private:
    ImageCache();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zod::cairodev
