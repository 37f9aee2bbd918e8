/*
 * Decodes pictures and their masks into cairo surfaces once per key and shares them across
 * threads. Each entry is a shared future: the first caller for a key inserts it under the lock,
 * decodes outside the lock and publishes the result, while later callers wait on the same future.
 * A list keeps keys newest first, and Trim evicts from its end until the counted bytes fit the
 * budget. Failed decodes stay cached with their error and zero bytes.
 */
#include "cairodev/image_cache.h"

#include <cstring>
#include <future>
#include <list>
#include <map>
#include <mutex>

#include "imaging/image_decode.h"

namespace zod::cairodev {

namespace {

struct Decoded {
    SurfaceRef surface;
    std::string error;
    uint64_t bytes = 0;
};

// Rows are copied one by one because the surface stride can exceed width × 4. The flush before and
// mark_dirty after the direct write follow cairo's rules for touching image data.
SurfaceRef ToSurface(imaging::Bitmap& bmp) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.width, bmp.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < bmp.height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * stride,
                    bmp.pixels.data() + static_cast<size_t>(y) * bmp.width,
                    static_cast<size_t>(bmp.width) * 4);
    cairo_surface_mark_dirty(s);
    return SurfaceRef(s, cairo_surface_destroy);
}

// Keeps the picture where the mask is dark and clears it where the mask is light.
void ApplyMask(imaging::Bitmap& picture, const imaging::Bitmap& mask) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The mask is sampled nearest-neighbour at the picture's scale: a 50-wide mask under a
            // 100-wide picture maps x 99 to mx 49.
            int mx = static_cast<int>(static_cast<int64_t>(x) * mask.width / picture.width);
            int my = static_cast<int>(static_cast<int64_t>(y) * mask.height / picture.height);
            uint32_t m = mask.pixels[static_cast<size_t>(my) * mask.width + mx];
            uint32_t lum = (((m >> 16) & 255) + ((m >> 8) & 255) + (m & 255)) / 3;
            // Every channel is scaled by 255 minus the mask's mean. A white mask gives 0 and
            // clears the pixel, a black one keeps it, and a mean of 128 turns a channel of 200
            // into 99.
            uint32_t keep = 255 - lum;
            uint32_t& p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            uint32_t a = (p >> 24) * keep / 255, r = ((p >> 16) & 255) * keep / 255,
                     g = ((p >> 8) & 255) * keep / 255, b = (p & 255) * keep / 255;
            p = (a << 24) | (r << 16) | (g << 8) | b;
        }
    picture.hasAlpha = true;
}

Decoded DecodeImage(const NQImage& image, uint64_t maxPixels) {
    Decoded d;
    imaging::Bitmap bmp;
    if (!image.data || !imaging::Decode(image.data->data(), image.data->size(), bmp, &d.error, 0, maxPixels))
        return d;
    if (image.mask) {
        imaging::Bitmap mask;
        std::string error;
        // A mask that does not decode is ignored, and the picture is drawn unmasked.
        if (imaging::Decode(image.mask->data(), image.mask->size(), mask, &error, 0, maxPixels) &&
            mask.width > 0)
            ApplyMask(bmp, mask);
    }
    d.bytes = static_cast<uint64_t>(bmp.width) * bmp.height * 4;
    d.surface = ToSurface(bmp);
    if (!d.surface) d.error = "no memory for the decoded picture";
    return d;
}

uint64_t Hash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

struct ImageCache::Impl {
    using Key = std::tuple<uint64_t, uint64_t, size_t, uint64_t>;  // picture, mask, size, limit
    std::mutex mutex;
    std::map<Key, std::shared_future<Decoded>> entries;
    std::list<Key> order;  // most recent first
    uint64_t used = 0, budget = 256ull << 20;

    void Touch(const Key& k) {
        order.remove(k);
        order.push_front(k);
    }
    void Trim() {
        // At least the newest entry stays, even when it alone exceeds the budget. An entry still
        // decoding subtracts nothing, and min keeps used from wrapping below zero.
        while (used > budget && order.size() > 1) {
            Key k = order.back();
            order.pop_back();
            auto it = entries.find(k);
            if (it == entries.end()) continue;
            if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                used -= std::min(used, it->second.get().bytes);
            entries.erase(it);
        }
    }
};

ImageCache::ImageCache() : impl_(std::make_unique<Impl>()) {}

ImageCache& ImageCache::Instance() {
    static ImageCache* cache = new ImageCache();
    return *cache;
}

void ImageCache::SetBudget(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->budget = bytes;
    impl_->Trim();
}

SurfaceRef ImageCache::Get(const NQImage& image, uint64_t maxPixels, std::string* error) {
    if (!image.data) {
        *error = "no picture data";
        return nullptr;
    }
    // A nonzero image.key stands in for hashing the picture bytes. The same bytes asked for with
    // another maxPixels form a separate entry.
    Impl::Key key{image.key ? image.key : Hash(*image.data), image.mask ? Hash(*image.mask) : 0,
                  image.data->size(), maxPixels};
    std::shared_future<Decoded> future;
    std::promise<Decoded> promise;
    bool mine = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->entries.find(key);
        if (it != impl_->entries.end()) {
            future = it->second;
        } else {
            future = promise.get_future().share();
            impl_->entries.emplace(key, future);
            mine = true;
        }
        impl_->Touch(key);
    }
    if (mine) {
        Decoded d;
        // Exceptions become an error, so the promise always receives a value and every waiter gets
        // a result.
        try {
            d = DecodeImage(image, maxPixels);
        } catch (...) {
            d.error = "decoding failed";
        }
        uint64_t bytes = d.bytes;
        promise.set_value(std::move(d));
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->used += bytes;
        impl_->Trim();
    }
    const Decoded& d = future.get();
    if (!d.surface) *error = d.error;
    return d.surface;
}

}  // namespace zod::cairodev
