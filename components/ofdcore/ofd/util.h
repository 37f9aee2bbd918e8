// Small helpers of the OFD model: limits, numbers, boxes, matrices and text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ofd {

// Bounds applied to everything read from a package. Packages come from outside, so every size, count and
// depth has a ceiling; the defaults suit real documents with a wide margin.
struct Limits {
    uint64_t maxEntrySize = 256ull << 20;     // bytes of one uncompressed entry
    uint64_t maxPackageSize = 2048ull << 20;  // bytes of the package itself
    size_t maxEntries = 100000;               // entries in the ZIP directory
    int maxDepth = 64;                        // nesting of blocks, composites, templates, outlines
    size_t maxObjectsPerPage = 2000000;       // graphic units built for one page
    size_t maxPages = 1000000;                // pages of one document
    double maxCoordinate = 1.0e7;             // millimetres; beyond this a number is refused
};

// A rectangle "x y w h" in millimetres.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Box&) const = default;
};

// The affine transform "a b c d e f": x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    void Apply(double& x, double& y) const {
        double nx = a * x + c * y + e, ny = b * x + d * y + f;
        x = nx;
        y = ny;
    }
    // this then other
    Matrix Then(const Matrix& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
                c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
    }
    Box MapBox(const Box& r) const;
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
};

// Parses one number; nullopt for text that is not a finite number or lies beyond +-limit.
std::optional<double> ParseNumber(std::string_view text, double limit = 1.0e7);
// Parses a list of numbers separated by spaces (or commas); stops at the first bad token and returns nullopt.
std::optional<std::vector<double>> ParseNumbers(std::string_view text, size_t maxCount, double limit = 1.0e7);
// A list of glyph indices (unsigned 32-bit; a fraction is cut off); nullopt as ParseNumbers, or for a
// negative index.
std::optional<std::vector<uint32_t>> ParseGlyphIds(std::string_view text, size_t maxCount);
std::optional<Box> ParseBox(std::string_view text, double limit = 1.0e7);
std::optional<Matrix> ParseMatrix(std::string_view text, double limit = 1.0e7);
// Unsigned identifiers; nullopt for text that is not a decimal number in 32 bits.
std::optional<uint32_t> ParseId(std::string_view text);
bool ParseBool(std::string_view text, bool fallback);
// Expands DeltaX / DeltaY ("g N d" repeats d N times), keeping at most maxCount values so that a huge
// repeat count never allocates more than the text can use.
std::vector<double> ParseDeltas(std::string_view text, size_t maxCount, double limit = 1.0e7);

std::string FormatNumber(double v);
std::string FormatBox(const Box& b);
std::string FormatMatrix(const Matrix& m);

std::string_view Trim(std::string_view s);
// Number of Unicode code points of UTF-8 text (invalid bytes count one each).
size_t Utf8Length(std::string_view s);
// Splits UTF-8 text into code points (invalid bytes become U+FFFD).
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
bool IsValidUtf8(std::string_view s);
std::string ToLowerAscii(std::string_view s);

// Decodes base64 (RFC 4648 alphabet, padded to a multiple of four, no whitespace, unused bits zero).
// Anything else is refused with *error and out left empty; so is a result above maxSize, found from the
// length of the text before anything is allocated.
bool DecodeBase64(std::string_view text, uint64_t maxSize, std::vector<uint8_t>& out, std::string* error);

}  // namespace ofd
