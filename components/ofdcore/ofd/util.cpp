#include "ofd/util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fast_float/fast_float.h>

namespace ofd {

namespace {

bool IsSep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

// Eight characters as one little-endian word (the first character lowest), each digit as its value.
uint64_t DigitWord(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w ^ 0x3030303030303030ull;
}

// How many of the eight characters at p are digits before the first that is not, without a branch per
// character. A byte is a digit when its high half is 0 and its low half under 10 (adding 6 carries into the
// high half from 10 on).
unsigned LeadingDigits(const char* p) {
    uint64_t w = DigitWord(p);
    uint64_t bad = (w | (w + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
    return bad ? static_cast<unsigned>(__builtin_ctzll(bad)) / 8 : 8;
}

// The value of the first n (1 to 7) digits at p: shifted to the top of the word they read as a number with
// leading zeros, whose eight digits combine pairwise in three multiplications.
uint64_t DigitsValue(const char* p, unsigned n) {
    uint64_t w = DigitWord(p) << (8 * (8 - n));
    w = w * 10 + (w >> 8);
    w = (((w & 0x000000FF000000FFull) * 0x000F424000000064ull) +
         (((w >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
        32;
    return w;
}

}  // namespace

Box Matrix::MapBox(const Box& r) const {
    double xs[4] = {r.x, r.x + r.w, r.x, r.x + r.w};
    double ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    for (int i = 0; i < 4; ++i) {
        Apply(xs[i], ys[i]);
        if (i == 0 || xs[i] < minx) minx = xs[i];
        if (i == 0 || ys[i] < miny) miny = ys[i];
        if (i == 0 || xs[i] > maxx) maxx = xs[i];
        if (i == 0 || ys[i] > maxy) maxy = ys[i];
    }
    return {minx, miny, maxx - minx, maxy - miny};
}

namespace {

// Plain decimals of up to 15 digits ("12.5", "-0.353"), which is nearly every number of a page: the
// digits make an exact integer and the power of ten is exact too, so one division rounds correctly and
// gives the very value the general conversion gives. Reads from p and returns where the decimal stops, or
// null when what is there is no such decimal (anything else is left to the general conversion). Always
// inlined: the call would cost as much as the reading of a short number.
[[gnu::always_inline]] inline const char* ScanShortDecimal(const char* p, const char* end, double& v) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    // Two tight digit runs around the point: this is the hottest loop of page parsing. More than 19 digits
    // wrap the integer, which is harmless, as more than 15 are refused below.
    uint64_t digits = 0;
    const char* first = p;
    while (p < end && IsDigit(*p)) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    size_t count = static_cast<size_t>(p - first), fraction = 0;
    if (p < end && *p == '.') {
        const char* point = ++p;
        while (p < end && IsDigit(*p)) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
        fraction = static_cast<size_t>(p - point);
        count += fraction;
    }
    if (count == 0 || count > 15) return nullptr;
    v = static_cast<double>(digits);
    if (fraction > 0) v /= kPow10[fraction];
    if (negative) v = -v;
    return p;
}

// One number, the whole of `text` (no white space around it).
std::optional<double> ParseToken(std::string_view text, double limit) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
    if (ScanShortDecimal(text.data(), end, v) == end) {
        if (std::fabs(v) > limit) return std::nullopt;
        return v;
    }
    // The general conversion, correctly rounded like the short form and without a copy of the text.
    auto [ptr, ec] = fast_float::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    if (!std::isfinite(v) || std::fabs(v) > limit) return std::nullopt;
    return v;
}

enum class Next { End, Number, Bad };

// The next number of a list, past the separators before it; `token` is its text. Reads the characters of
// a plain decimal once, where a split into tokens and a parse of each would read them twice: lists are
// most of what a page holds.
inline Next NextNumber(std::string_view& s, double limit, double& v, std::string_view& token) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && IsSep(*p)) ++p;
    if (p == end) {
        s = {};
        return Next::End;
    }
    const char* start = p;
    const char* stop = ScanShortDecimal(*p == '+' ? p + 1 : p, end, v);
    if (stop && (stop == end || IsSep(*stop))) {
        token = std::string_view(start, static_cast<size_t>(stop - start));
        s.remove_prefix(static_cast<size_t>(stop - s.data()));
        return std::fabs(v) > limit ? Next::Bad : Next::Number;
    }
    while (p < end && !IsSep(*p)) ++p;
    token = std::string_view(start, static_cast<size_t>(p - start));
    s.remove_prefix(static_cast<size_t>(p - s.data()));
    auto parsed = ParseToken(token, limit);
    if (!parsed) return Next::Bad;
    v = *parsed;
    return Next::Number;
}

// Hands each number of a list to `put`; false at the first bad token or past maxCount numbers.
template <class Put>
bool ReadList(std::string_view text, size_t maxCount, double limit, Put put) {
    size_t n = 0;
    double v = 0;
    std::string_view token;
    while (true) {
        Next next = NextNumber(text, limit, v, token);
        if (next == Next::End) return true;
        if (n++ >= maxCount || next == Next::Bad) return false;
        put(v);
    }
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text, double limit) {
    return ParseToken(Trim(text), limit);
}

std::optional<std::vector<double>> ParseNumbers(std::string_view text, size_t maxCount, double limit) {
    std::vector<double> out;
    out.reserve(std::min(maxCount, text.size() / 2 + 1));  // numbers take two characters at least
    if (!ReadList(text, maxCount, limit, [&](double v) { out.push_back(v); })) return std::nullopt;
    return out;
}

std::optional<std::vector<uint32_t>> ParseGlyphIds(std::string_view text, size_t maxCount) {
    std::vector<uint32_t> out;
    out.reserve(std::min(maxCount, text.size() / 2 + 1));
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p < end && IsSep(*p)) ++p;
        if (p == end) return out;
        if (out.size() >= maxCount) return std::nullopt;
        // Plain digits, nearly every index, straight to an integer: eight characters at a time where the
        // text has them (indices differ in length, so a loop per character would mispredict its end), else
        // one by one (at most 11, so the sum cannot wrap).
        const char* first = p;
        uint64_t id = 0;
        unsigned n = end - p >= 8 ? LeadingDigits(p) : 0;
        if (n > 0 && n < 8) {
            id = DigitsValue(p, n);
            p += n;
        } else {
            while (p < end && IsDigit(*p) && p - first < 11) id = id * 10 + static_cast<uint64_t>(*p++ - '0');
        }
        if (p > first && (p == end || IsSep(*p)) && id <= 0xFFFFFFFFu) {
            out.push_back(static_cast<uint32_t>(id));
            continue;
        }
        std::string_view rest(first, static_cast<size_t>(end - first)), token;
        double v = 0;
        if (NextNumber(rest, 4294967295.0, v, token) != Next::Number || v < 0) return std::nullopt;
        out.push_back(static_cast<uint32_t>(v));
        p = rest.data();
    }
}

namespace {

// Exactly N numbers (every page unit has a box, many a matrix: no allocation for them).
template <size_t N>
bool ParseExactly(std::string_view text, double limit, double (&v)[N]) {
    size_t n = 0;
    return ReadList(text, N, limit, [&](double x) { v[n++] = x; }) && n == N;
}

}  // namespace

std::optional<Box> ParseBox(std::string_view text, double limit) {
    double v[4];
    if (!ParseExactly(text, limit, v) || v[2] < 0 || v[3] < 0) return std::nullopt;
    return Box{v[0], v[1], v[2], v[3]};
}

std::optional<Matrix> ParseMatrix(std::string_view text, double limit) {
    double v[6];
    if (!ParseExactly(text, limit, v)) return std::nullopt;
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::optional<uint32_t> ParseId(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

bool ParseBool(std::string_view text, bool fallback) {
    text = Trim(text);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return fallback;
}

std::vector<double> ParseDeltas(std::string_view text, size_t maxCount, double limit) {
    std::vector<double> out;
    if (!Trim(text).empty()) out.reserve(std::min<size_t>(maxCount, 4096));
    double v = 0;
    std::string_view token;
    while (out.size() < maxCount) {
        Next next = NextNumber(text, limit, v, token);
        if (next == Next::End) break;
        if (next == Next::Bad && token == "g") {
            double n = 0, d = 0;
            if (NextNumber(text, 1e12, n, token) != Next::Number ||
                NextNumber(text, limit, d, token) != Next::Number || n < 0)
                break;
            size_t count = static_cast<size_t>(std::min(n, static_cast<double>(maxCount - out.size())));
            out.insert(out.end(), count, d);
            continue;
        }
        if (next == Next::Bad) break;
        out.push_back(v);
    }
    return out;
}

std::string FormatNumber(double v) {
    if (!std::isfinite(v)) v = 0;
    if (v == 0) return "0";
    // Shortest text that reads back to the same value, in plain (not exponent) form.
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, ptr);
}

std::string FormatBox(const Box& b) {
    return FormatNumber(b.x) + " " + FormatNumber(b.y) + " " + FormatNumber(b.w) + " " + FormatNumber(b.h);
}

std::string FormatMatrix(const Matrix& m) {
    return FormatNumber(m.a) + " " + FormatNumber(m.b) + " " + FormatNumber(m.c) + " " + FormatNumber(m.d) +
           " " + FormatNumber(m.e) + " " + FormatNumber(m.f);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

namespace {
// The code point starting at s[i] and the bytes it takes; a malformed sequence reads as U+FFFD taking one
// byte.
std::pair<char32_t, size_t> DecodeAt(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    size_t len = 1;
    if (c < 0x80) {
        return {c, 1};
    } else if ((c >> 5) == 6) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
        len = 4;
        cp = c & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    bool ok = i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 2)
            ok = false;
        else
            cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, len};
}
}  // namespace

std::u32string Utf8ToU32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto [cp, len] = DecodeAt(s, i);
        out.push_back(cp);
        i += len;
    }
    return out;
}

size_t Utf8Length(std::string_view s) {
    // Counted without building the decoded string: every text code of every page asks.
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) i += DecodeAt(s, i).second;
    return n;
}

std::string U32ToUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view s) {
    std::u32string cps = Utf8ToU32(s);
    return U32ToUtf8(cps) == s;
}

std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool DecodeBase64(std::string_view text, uint64_t maxSize, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    if (text.empty() || text.size() % 4 != 0) {
        *error = "Base64 data is empty or its length is not a multiple of 4";
        return false;
    }
    size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    uint64_t size = text.size() / 4 * 3 - pad;
    if (size > maxSize) {
        *error = "Decoded data(" + std::to_string(size) + " bytes) is larger than the entry size limit(" +
                 std::to_string(maxSize) + ")";
        return false;
    }
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    size_t body = text.size() - pad;
    uint32_t acc = 0;
    for (size_t i = 0; i < body; ++i) {
        int v = value(text[i]);
        if (v < 0) {
            *error = "Base64 data has an invalid character at offset " + std::to_string(i);
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<uint8_t>(acc >> 16));
            bytes.push_back(static_cast<uint8_t>(acc >> 8));
            bytes.push_back(static_cast<uint8_t>(acc));
            acc = 0;
        }
    }
    // The last group carries 12 bits (two '=') or 18 bits (one '='); the bits beyond the data must be zero,
    // so each byte string has exactly one encoding.
    if (pad == 2) {
        if (acc & 0xF) {
            *error = "Base64 data has non-zero padding bits";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(acc >> 4));
    } else if (pad == 1) {
        if (acc & 0x3) {
            *error = "Base64 data has non-zero padding bits";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(acc >> 10));
        bytes.push_back(static_cast<uint8_t>(acc >> 2));
    }
    out.swap(bytes);
    return true;
}

}  // namespace ofd
