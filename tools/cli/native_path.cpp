/*
 * Carries file names between system bytes and UTF-16 without losing any byte. PathFromNative
 * decodes each valid UTF-8 sequence with DecodeOne and writes a surrogate pair for code points
 * above U+FFFF. Each byte that does not decode becomes U+DC00 plus the byte. PathToNative reverses
 * both steps: it joins surrogate pairs, encodes them with PutUtf8, and turns escape units back
 * into the raw byte.
 */
#include "native_path.h"

namespace zcli {

namespace {

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when it is not valid (overlong
// forms, surrogates and values above U+10FFFF are not).
size_t DecodeOne(std::string_view s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    // The top bits of the lead byte give the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4,
    // and anything else is invalid.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // `0x7F >> n` is the payload mask: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms; for example E0 80 80 decodes to 0, which is below 0x800.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void PutUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string PathFromNative(std::string_view bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        size_t n = DecodeOne(bytes, i, cp);
        if (n == 0) {
            // ASCII always decodes, so escaped bytes are always at least 0x80. Escapes therefore
            // fall in DC80..DCFF, exactly the range PathToNative maps back.
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // For example, U+1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

std::string PathToNative(std::u16string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        char32_t u = path[i];
        // A high surrogate is joined only when a low surrogate follows it directly.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
            path[i + 1] <= 0xDFFF) {
            PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (path[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - 0xDC00);  // an escaped byte
        } else {
            // Any other lone surrogate, including DC00..DC7F, which decoding never produces,
            // becomes U+FFFD.
            PutUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
        }
    }
    return out;
}

}  // namespace zcli
