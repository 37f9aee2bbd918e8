// UTF-8 / UTF-16 transcoding shared by the string types and the JSON code of the utility layer (header-only,
// because the utility layer cannot see the base library's hidden symbols).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zaz20 {

// Decodes one UTF-8 scalar value starting at s[i] (i < n). On success stores it in *cp and returns the
// sequence length (1..4); returns 0 for an ill-formed sequence (overlong, surrogate, above U+10FFFF,
// truncated, stray continuation byte).

inline size_t DecodeUtf8(const unsigned char* s, size_t n, size_t i, uint32_t* cp) {
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    size_t len;
    uint32_t value;
    // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF
    // (F4); this is the table of well-formed sequences of Unicode chapter 3.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = s[i + k];
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    *cp = value;
    return len;
}

inline void AppendUtf8(uint32_t cp, std::string& out) {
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

// escapeBytes: a byte that does not decode becomes the lone surrogate U+DC00 + byte instead of failing
// the conversion, so that a file name of any bytes survives a trip through UTF-16 (Utf16ToUtf8 with
// escapeBytes turns it back into that byte).
inline bool Utf8ToUtf16(const char* s, size_t n, std::u16string& out, bool escapeBytes = false) {
    out.clear();
    out.reserve(n);
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        size_t len = DecodeUtf8(u, n, i, &cp);
        if (len == 0 && escapeBytes && u[i] >= 0x80) {
            out += static_cast<char16_t>(0xDC00 + u[i]);
            ++i;
            continue;
        }
        if (len == 0) {
            out.clear();
            return false;
        }
        i += len;
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (cp >> 10));
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    return true;
}

inline bool Utf16ToUtf8(const char16_t* s, size_t n, std::string& out, bool escapeBytes = false) {
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) {
                out.clear();
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (escapeBytes && cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp - 0xDC00);
            continue;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            out.clear();
            return false;
        }
        AppendUtf8(cp, out);
    }
    return true;
}

}  // namespace zaz20
