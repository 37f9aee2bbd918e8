// OFD to pictures: pages rendered by the cairo device at a resolution, as PNG or JPEG (one page, chosen by
// index) or as one multi-page TIFF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICA_StreamWriter;
class IG_Document;
class IG_TaskMonitor;

namespace zod::ofdout {

struct ImageOptions {
    std::string format = "PNG";  // "PNG", "JPEG" or "TIFF"
    double dpi = 96;
    int pageIndex = 0;  // PNG and JPEG: the page written
    int quality = 90;   // JPEG
};

// Largest page picture (pixels); a larger one is refused with a message before it is allocated.
constexpr uint64_t kMaxPagePixels = uint64_t(1) << 28;

bool WriteDocumentAsImage(IG_Document* doc, ICA_StreamWriter* out, const ImageOptions& options,
                          IG_TaskMonitor* monitor, const std::function<void(const std::string&)>& warn,
                          std::string* error);

}  // namespace zod::ofdout
