/*
 * Turns text and numbers into the forms the OFD XML writer emits. XmlEscape walks UTF-8 one code
 * point at a time, dropping undecodable bytes and forbidden controls and escaping markup
 * characters. Num formats one value, and Nums and Deltas join several such values, with Deltas
 * folding runs of equal formatted values.
 */
#include "ofdwriter/xml_text.h"

#include <cmath>
#include <cstdio>

#include <ravuzudez/nq_util.h>

namespace zod::ofdwriter {

namespace {

// Length of the UTF-8 sequence starting at text[i] and its code point; 0 when it is not valid.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* cp) {
    uint32_t value = 0;
    size_t n = NQDecodeUtf8(text.data(), text.size(), i, &value);
    *cp = value;
    return n;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(text, i, &cp);
        // An invalid sequence drops only its first byte, and decoding resumes at the next byte.
        if (n == 0) {
            ++i;
            continue;
        }
        // Tab, newline and carriage return are the only controls below 0x20 that are kept; they
        // are written as numeric references below so that an XML parser does not turn them into
        // spaces inside attributes.
        if (cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) {
            i += n;
            continue;
        }
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string Num(double value) {
    // NaN and infinities print as "0".
    if (!std::isfinite(value)) value = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative such as -0.0004 formats as "-0.000" and strips to "-0", which becomes "0".
    if (s == "-0" || s.empty()) s = "0";
    return s;
}

std::string Nums(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : " ") + Num(v);
    return out;
}

std::string Deltas(const std::vector<double>& values) {
    std::string out;
    for (size_t i = 0; i < values.size();) {
        std::string v = Num(values[i]);
        size_t j = i + 1;
        while (j < values.size() && Num(values[j]) == v) ++j;
        if (!out.empty()) out += ' ';
        // A run of three or more becomes "g N v", and shorter runs are written out in full; for
        // example, {2,2,2,5,5} gives "g 3 2 5 5".
        out += j - i >= 3 ? "g " + std::to_string(j - i) + " " + v : v;
        if (j - i < 3)
            for (size_t k = i + 1; k < j; ++k) out += " " + v;
        i = j;
    }
    return out;
}

}  // namespace zod::ofdwriter
