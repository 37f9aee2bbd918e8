// Device-independent bitmap: width x height pixels in one owned buffer, rows top to bottom, each row stride
// bytes (a multiple of 4). Copying copies the pixels. Not synchronised.
#pragma once

#include <cstdint>

#include <zaz20/zaz20_export.h>

// Pixel formats; 0 = none (an empty or unknown bitmap).
enum CA_DibFormat : int {
    CA_DIB_NONE = 0,
    CA_DIB_1BPP = 1,       // 1 bit per pixel, most significant bit first, 1 = white
    CA_DIB_8BPP_GRAY = 2,  // 8-bit gray
    CA_DIB_24BPP_BGR = 3,  // B, G, R bytes
    CA_DIB_32BPP_BGRA = 4  // B, G, R, A bytes (straight alpha)
};

class ZAZ20_API CCA_Dib {
public:
    CCA_Dib() = default;
    CCA_Dib(const CCA_Dib& other);
    CCA_Dib(CCA_Dib&& other) noexcept;
    CCA_Dib& operator=(const CCA_Dib& other);
    CCA_Dib& operator=(CCA_Dib&& other) noexcept;
    ~CCA_Dib();

    // Allocates a zero-filled bitmap; false (bitmap left empty) for a bad size or format, or more than 2^31
    // bytes of pixels.
    bool Create(int width, int height, int format);
    // Frees the pixels; the format becomes none.
    void Reset();

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetFormat() const { return format_; }
    int GetStride() const { return stride_; }
    // Bits per pixel of a format; 0 for none or unknown.
    static int GetBPP(int format);
    int GetBPP() const { return GetBPP(format_); }
    // Pixels, or null when empty.
    uint8_t* GetBuffer() { return buffer_; }
    const uint8_t* GetBuffer() const { return buffer_; }
    // Start of row y; null when y is out of range.
    uint8_t* GetScanline(int y);
    const uint8_t* GetScanline(int y) const;
    // Size of the pixel buffer in bytes.
    int64_t GetBufferSize() const { return static_cast<int64_t>(stride_) * height_; }

private:
    int width_ = 0;
    int height_ = 0;
    int format_ = CA_DIB_NONE;
    int stride_ = 0;
    uint8_t* buffer_ = nullptr;
};
