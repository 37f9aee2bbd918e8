/*
 * Checks metadata keys and values before they are written, and stamps the modification date.
 * CheckText walks the text one code point at a time and throws UsageError on the first one that
 * does not decode or that XML cannot hold. IsDate checks the two date fields strictly, from the
 * calendar down to the time zone. TodayDate gives the UTC day, and MarkModified writes it as
 * ModDate.
 */
#include "meta_check.h"

#include <cstdio>
#include <ctime>

#include <ravuzudez/nq_util.h>
#include <zodedado/ig_package.h>

#include "errors.h"
#include "safe_name.h"

namespace zcli {

namespace {

// The fixed field names that IsDocInfoField compares against; matching is exact and
// case-sensitive.
const char* const kDocInfoFields[] = {"DocID",    "Title",        "Author",  "Subject",
                                      "Abstract", "CreationDate", "ModDate", "DocUsage",
                                      "Cover",    "Keywords",     "Creator", "CreatorVersion"};

// The code point at s[i] and its length; 0 when the bytes there are not valid UTF-8.
size_t NextCodePoint(std::string_view s, size_t i, char32_t& cp) {
    uint32_t value = 0;
    size_t n = NQDecodeUtf8(s.data(), s.size(), i, &value);
    cp = value;
    return n;
}

bool XmlCanHold(char32_t cp) {
    // Below 0x20, only tab, LF and CR pass; DEL (0x7F) and other code points are accepted unless
    // they are U+FFFE or U+FFFF.
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp != 0xFFFE && cp != 0xFFFF;
}

void CheckText(const std::string& what, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t n = NextCodePoint(text, i, cp);
        // A zero length must stop here, since `i += 0` would otherwise loop forever.
        if (n == 0) throw UsageError(what + " is not valid UTF-8 text");
        if (!XmlCanHold(cp)) {
            char code[16];
            // The code is printed with at least four hex digits, so ESC is reported as "U+001B".
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            throw UsageError(what + " holds the character " + code + ", which a document cannot store");
        }
        i += n;
    }
}

bool Digits(std::string_view s, size_t at, size_t n, int& value) {
    // The bounds check comes first, so callers can ask for fields past the end of a short string.
    if (at + n > s.size()) return false;
    value = 0;
    for (size_t k = at; k < at + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        value = value * 10 + (s[k] - '0');
    }
    return true;
}

// "Z", "+hh:mm" or "-hh:mm" exactly filling s from `at`, or nothing.
bool ZoneOrEnd(std::string_view s, size_t at) {
    if (at == s.size()) return true;
    if (s[at] == 'Z') return at + 1 == s.size();
    int h = 0, m = 0;
    return (s[at] == '+' || s[at] == '-') && at + 6 == s.size() && Digits(s, at + 1, 2, h) &&
           s[at + 3] == ':' && Digits(s, at + 4, 2, m) && h <= 14 && m < 60;
}

bool IsDate(std::string_view s) {
    int y = 0, mo = 0, d = 0;
    if (!Digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
        !Digits(s, 8, 2, d))
        return false;
    // February allows 29 here; the leap-year rule on the next check narrows it.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y == 0 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return false;
    // Gregorian leap rule: the 29th is kept for years divisible by 4, except century years not
    // divisible by 400 (1900 fails, 2000 passes).
    if (mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
    // A date without a time may still carry a zone, so "YYYY-MM-DDZ" is accepted.
    if (s.size() == 10 || s[10] != 'T') return ZoneOrEnd(s, 10);
    int h = 0, mi = 0, se = 0;
    // Seconds stop at 59, so a leap second of 60 is refused.
    if (!Digits(s, 11, 2, h) || s.size() < 19 || s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' ||
        !Digits(s, 17, 2, se) || h > 23 || mi > 59 || se > 59)
        return false;
    size_t at = 19;
    if (at < s.size() && s[at] == '.') {
        // A decimal point must be followed by at least one digit; any number of digits is taken.
        size_t start = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        if (at == start) return false;
    }
    return ZoneOrEnd(s, at);
}

}  // namespace

bool IsDocInfoField(std::string_view key) {
    for (const char* f : kDocInfoFields)
        if (key == f) return true;
    return false;
}

void CheckMetadata(const std::string& key, const std::string& value) {
    CheckText("metadata key " + Printable(key), key);
    CheckText("the value of " + Printable(key), value);
    // An empty date value is allowed through without the date check.
    if ((key == "CreationDate" || key == "ModDate") && !value.empty() && !IsDate(value))
        throw UsageError("the value of " + key + " \"" + Printable(value) +
                         "\" is not a date: expected YYYY-MM-DD or YYYY-MM-DDThh:mm:ss");
}

std::string TodayDate() {
    time_t t = time(nullptr);
    struct tm tmv;
    // gmtime_r gives the UTC day rather than the local day, and it does not share a static buffer
    // between threads.
    gmtime_r(&t, &tmv);
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &tmv);
    return buf;
}

void MarkModified(IG_Document* doc) {
    // A null document is ignored.
    if (doc) doc->SetMetadata(CCA_String("ModDate"), CCA_String(TodayDate()));
}

}  // namespace zcli
