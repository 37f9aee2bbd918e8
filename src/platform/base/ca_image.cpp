#include <zaz20/ca_image.h>

#include <cstring>

#include <zaz20/ca_stream.h>

namespace {

struct Signature {
    int format;
    const char* bytes;
    size_t size;
};

// Leading bytes of each format; a BMP additionally needs a plausible header, checked below.
const Signature kSignatures[] = {
    {CA_IMAGE_PNG, "\x89PNG\r\n\x1a\n", 8},
    {CA_IMAGE_JPEG, "\xFF\xD8\xFF", 3},
    {CA_IMAGE_GIF, "GIF87a", 6},
    {CA_IMAGE_GIF, "GIF89a", 6},
    {CA_IMAGE_TIFF, "II*\0", 4},
    {CA_IMAGE_TIFF, "MM\0*", 4},
    {CA_IMAGE_JPEG2000, "\0\0\0\x0CjP  \r\n\x87\n", 12},  // JP2 signature box
    {CA_IMAGE_JPEG2000, "\xFF\x4F\xFF\x51", 4},           // raw codestream: SOC then SIZ
    {CA_IMAGE_JBIG2, "\x97JB2\r\n\x1a\n", 8},
};

constexpr size_t kSniffBytes = 18;

// "BM", then the DIB header size at offset 14 must name one of the known header kinds; two letters alone
// match too much text.
bool IsBmp(const unsigned char* d, size_t n) {
    if (n < 18 || d[0] != 'B' || d[1] != 'M') return false;
    unsigned header = d[14] | (d[15] << 8) | (d[16] << 16) | (static_cast<unsigned>(d[17]) << 24);
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
           header == 124;
}

}  // namespace

int CA_GetImageFormatFromBytes(const unsigned char* data, size_t size) {
    if (!data) return CA_IMAGE_NONE;
    for (const Signature& sig : kSignatures)
        if (size >= sig.size && std::memcmp(data, sig.bytes, sig.size) == 0) return sig.format;
    return IsBmp(data, size) ? CA_IMAGE_BMP : CA_IMAGE_NONE;
}

int CA_GetImageFormat(ICA_StreamReader* reader) {
    if (!reader) return CA_IMAGE_NONE;
    int64_t saved = reader->GetPosition();
    unsigned char head[kSniffBytes];
    size_t n = reader->SetPosition(0) ? reader->ReadBlock(head, sizeof head) : 0;
    reader->SetPosition(saved);
    return CA_GetImageFormatFromBytes(head, n);
}
