/*
 * Owns one zeroed bitmap buffer with a width, a height, a format and a row stride padded to four
 * bytes. Create allocates it after a Reset. The copy operations duplicate it through Create, the
 * moves hand it over, and GetScanline gives a row pointer, or null outside the bitmap.
 */
#include <zaz20/ca_dib.h>

#include <cstring>
#include <utility>

#include <zaz20/ca_memory.h>

namespace {
// Largest pixel buffer a bitmap may hold, so that a hostile image header cannot request absurd memory.
constexpr int64_t kMaxDibBytes = int64_t{1} << 31;
}  // namespace

int CCA_Dib::GetBPP(int format) {
    switch (format) {
        case CA_DIB_1BPP:
            return 1;
        case CA_DIB_8BPP_GRAY:
            return 8;
        case CA_DIB_24BPP_BGR:
            return 24;
        case CA_DIB_32BPP_BGRA:
            return 32;
        default:
            return 0;
    }
}

bool CCA_Dib::Create(int width, int height, int format) {
    Reset();
    int bpp = GetBPP(format);
    if (width <= 0 || height <= 0 || bpp == 0) return false;
    // Rows are padded to whole 32-bit words: width 10 at 24 bpp gives (240+31)/32 = 8 words, which
    // is a stride of 32 bytes.
    int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
    // The size is computed in 64 bits, so width times height cannot overflow before the cap is
    // checked.
    if (stride * height > kMaxDibBytes) return false;
    auto* pixels = static_cast<uint8_t*>(CA_AllocMemory(static_cast<size_t>(stride * height)));
    if (!pixels) return false;
    std::memset(pixels, 0, static_cast<size_t>(stride * height));
    buffer_ = pixels;
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = static_cast<int>(stride);
    return true;
}

void CCA_Dib::Reset() {
    CA_FreeMemory(buffer_);
    buffer_ = nullptr;
    width_ = height_ = stride_ = 0;
    format_ = CA_DIB_NONE;
}

CCA_Dib::CCA_Dib(const CCA_Dib& other) { *this = other; }

CCA_Dib::CCA_Dib(CCA_Dib&& other) noexcept { *this = std::move(other); }

CCA_Dib& CCA_Dib::operator=(const CCA_Dib& other) {
    if (this == &other) return *this;
    if (!other.buffer_) {
        Reset();
    } else if (Create(other.width_, other.height_, other.format_)) {
        std::memcpy(buffer_, other.buffer_, static_cast<size_t>(other.GetBufferSize()));
    }
    return *this;
}

CCA_Dib& CCA_Dib::operator=(CCA_Dib&& other) noexcept {
    if (this == &other) return *this;
    // This bitmap's buffer is released first, so after the swaps the source is left empty.
    Reset();
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(format_, other.format_);
    std::swap(stride_, other.stride_);
    std::swap(buffer_, other.buffer_);
    return *this;
}

CCA_Dib::~CCA_Dib() { Reset(); }

uint8_t* CCA_Dib::GetScanline(int y) {
    return buffer_ && y >= 0 && y < height_ ? buffer_ + static_cast<int64_t>(stride_) * y : nullptr;
}

const uint8_t* CCA_Dib::GetScanline(int y) const { return const_cast<CCA_Dib*>(this)->GetScanline(y); }
