// A picture file to an OFD package: one page per picture, or per page of a multi-page TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ICA_StreamWriter;

namespace zod::imagein {

struct ImageToOfdOptions {
    // "" (default): the page has the picture's size at its resolution; "A4": an A4 page (turned to
    // landscape for wide pictures) with the picture fitted inside a 10 mm margin, centred.
    std::string pageSize;
    double fallbackDpi = 96;  // for pictures that do not say their resolution
    int maxPages = 10000;
};

// Pictures larger than this (pixels per page) are refused before anything is decoded.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Writes the package to out; false with *error naming the cause (unknown format, damaged picture,
// absurd size), nothing written to out then.
bool ConvertImageToOfd(const std::vector<uint8_t>& image, ICA_StreamWriter* out,
                       const ImageToOfdOptions& options, std::string* error);

}  // namespace zod::imagein
