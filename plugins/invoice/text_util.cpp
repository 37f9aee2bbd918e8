/*
 * Helpers that turn UTF-8 text into code points and back, and normalise it so labels can be
 * compared. Decode feeds every other step: Trim, FoldWidth and Compact each decode, change or drop
 * code points, then encode again. Compact is FoldWidth followed by dropping every white-space code
 * point, so label text that differs only in width or spacing comes out the same.
 */
#include "text_util.h"

#include <ravuzudez/nq_util.h>

namespace invoice {

std::vector<char32_t> Decode(const std::string& text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t n = NQDecodeUtf8(text.data(), text.size(), i, &cp);
        // A zero length from the decoder marks a bad byte; that byte alone is skipped on the next
        // line, so the loop always advances and decoding goes on after it.
        out.push_back(n ? cp : 0xFFFD);  // an ill-formed byte becomes one U+FFFD
        i += n ? n : 1;
    }
    return out;
}

void Append(std::string& out, char32_t cp) { NQAppendUtf8(cp, out); }

std::string Encode(const std::vector<char32_t>& cps) {
    std::string out;
    for (char32_t c : cps) Append(out, c);
    return out;
}

namespace {
bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000 || c == 0xA0;
}
}  // namespace

std::string Trim(const std::string& text) {
    std::vector<char32_t> cps = Decode(text);
    size_t b = 0, e = cps.size();
    while (b < e && IsSpace(cps[b])) ++b;
    while (e > b && IsSpace(cps[e - 1])) --e;
    return Encode(
        std::vector<char32_t>(cps.begin() + static_cast<long>(b), cps.begin() + static_cast<long>(e)));
}

std::string FoldWidth(const std::string& text) {
    std::string out;
    for (char32_t c : Decode(text)) {
        // Full-width forms sit at a fixed offset from ASCII: U+FF1A (full-width colon) minus
        // 0xFF01 plus 0x21 is 0x3A, ':'.
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = c - 0xFF01 + 0x21;
        else if (c == 0x3000)
            c = ' ';
        else if (c == 0xFFE5)
            c = 0xA5;  // full-width yen sign: the plain one
        Append(out, c);
    }
    return out;
}

std::string Compact(const std::string& text) {
    std::string out;
    for (char32_t c : Decode(FoldWidth(text)))
        if (!IsSpace(c)) Append(out, c);
    return out;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace invoice
