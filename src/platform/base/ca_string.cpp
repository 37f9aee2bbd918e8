/*
 * CCA_String and CCA_WString wrap std::string and std::u16string with accessors that tolerate bad
 * indices. An out-of-range index or a null pointer gives an empty result, -1 or a null character
 * rather than failing, and Slice does the clamping for Mid, Left and Right. Case folding and
 * trimming look only at ASCII. CCA_StringConverter converts between UTF-8 and UTF-16, and its
 * local forms use UTF-8 as well.
 */
#include <zaz20/ca_string.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/utf.h"

namespace {

// A negative length means the text is null-terminated.
size_t TextLength(const char* s, int len) { return len < 0 ? std::strlen(s) : static_cast<size_t>(len); }

size_t TextLength(const NQWChar* s, int len) {
    if (len >= 0) return static_cast<size_t>(len);
    return std::char_traits<NQWChar>::length(s);
}

// Clamped [first, first+count) of a text of size n; count < 0 = to the end.
template <typename S>
S Slice(const S& s, int first, int count) {
    size_t n = s.size();
    // For example, with size 5, first 3 and count 10, the slice takes the two characters from
    // index 3.
    size_t from = first < 0 ? 0 : std::min(static_cast<size_t>(first), n);
    // n - from cannot underflow because from has already been clamped to n.
    size_t take = count < 0 ? n - from : std::min(static_cast<size_t>(count), n - from);
    return s.substr(from, take);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

CCA_String::CCA_String(const char* s, int len) {
    if (s) str_.assign(s, TextLength(s, len));
}

CCA_String& CCA_String::operator=(const char* s) {
    if (s)
        str_.assign(s);  // assign copes with s pointing into str_ itself
    else
        str_.clear();
    return *this;
}

CCA_String& CCA_String::operator+=(const char* s) {
    if (s) str_.append(s);
    return *this;
}

char CCA_String::GetAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < str_.size() ? str_[static_cast<size_t>(index)] : '\0';
}

// A null argument compares as the empty string.
int CCA_String::Compare(const char* s) const { return std::strcmp(str_.c_str(), s ? s : ""); }

int CCA_String::CompareNoCase(const char* s) const {
    const char* a = str_.c_str();
    const char* b = s ? s : "";
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
        // Stops at the first differing byte or at the shared terminator; a prefix sorts first
        // because its terminating 0 is smaller.
        if (ca != cb || ca == 0) return ca < cb ? -1 : (ca > cb ? 1 : 0);
    }
}

int CCA_String::Find(const char* sub, int start) const {
    // A start equal to the length is allowed and can still match an empty needle.
    if (!sub || start < 0 || static_cast<size_t>(start) > str_.size()) return -1;
    size_t pos = str_.find(sub, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CCA_String::Find(char c, int start) const {
    if (start < 0 || static_cast<size_t>(start) > str_.size()) return -1;
    size_t pos = str_.find(c, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CCA_String::ReverseFind(char c) const {
    size_t pos = str_.rfind(c);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CCA_String::Replace(char from, char to) {
    int count = 0;
    for (char& c : str_) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

int CCA_String::Replace(const char* from, const char* to) {
    // A null or empty pattern replaces nothing, which also keeps the loop below from matching an
    // empty needle forever.
    if (!from || !*from) return 0;
    std::string needle(from), repl(to ? to : "");
    std::string out;
    int count = 0;
    size_t at = 0;
    // Matches do not overlap because the search resumes after each match, so replacing "aa" in
    // "aaa" counts one.
    for (size_t pos; (pos = str_.find(needle, at)) != std::string::npos; at = pos + needle.size()) {
        out.append(str_, at, pos - at);
        out += repl;
        ++count;
    }
    // With no match, the string is left untouched.
    if (count) {
        out.append(str_, at, std::string::npos);
        str_ = std::move(out);
    }
    return count;
}

void CCA_String::MakeLower() {
    for (char& c : str_) c = AsciiLower(c);
}

void CCA_String::MakeUpper() {
    for (char& c : str_)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void CCA_String::TrimLeft() {
    size_t i = 0;
    while (i < str_.size() && IsSpace(str_[i])) ++i;
    str_.erase(0, i);
}

void CCA_String::TrimRight() {
    size_t n = str_.size();
    while (n > 0 && IsSpace(str_[n - 1])) --n;
    str_.resize(n);
}

float CCA_String::GetFloat() const {
    // from_chars ignores the locale: document numbers always use '.' whatever the host's locale says.
    const char* p = str_.c_str();
    const char* end = p + str_.size();
    while (p < end && IsSpace(*p)) ++p;
    // from_chars does not accept a leading plus, so it is skipped here.
    if (p < end && *p == '+') ++p;
    float value = 0;
    auto res = std::from_chars(p, end, value);
    // Unparsable text or an out-of-range value gives 0.
    return res.ec == std::errc() ? value : 0.0f;
}

int CCA_String::GetInteger() const {
    // strtol accepts leading whitespace and a sign; its long result is clamped into the int range.
    long value = std::strtol(str_.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

int CCA_String::FormatV(const char* format, va_list args) {
    str_.clear();
    if (!format) return -1;
    va_list copy;
    // The list is copied because the first vsnprintf consumes it and the second still needs args
    // intact.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return -1;
    // The text fits in the stack buffer; otherwise the string is sized to exactly n and the text
    // is formatted again into it, with n+1 covering the terminator.
    if (static_cast<size_t>(n) < sizeof small) {
        str_.assign(small, static_cast<size_t>(n));
    } else {
        str_.resize(static_cast<size_t>(n));
        std::vsnprintf(str_.data(), static_cast<size_t>(n) + 1, format, args);
    }
    return n;
}

int CCA_String::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatV(format, args);
    va_end(args);
    return n;
}

CCA_String CCA_String::FormatText(const char* format, ...) {
    CCA_String s;
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
    return s;
}

// For example, Mid(-2, 3) starts at 0 and takes three characters.
CCA_String CCA_String::Mid(int first, int count) const { return CCA_String(Slice(str_, first, count)); }

// A negative count gives an empty string rather than the whole text.
CCA_String CCA_String::Left(int count) const { return CCA_String(Slice(str_, 0, std::max(count, 0))); }

CCA_String CCA_String::Right(int count) const {
    int n = GetLength();
    // For example, Right(10) on a 4-character string returns all of it.
    count = std::clamp(count, 0, n);
    return CCA_String(Slice(str_, n - count, count));
}

CCA_WString::CCA_WString(const NQWChar* s, int len) {
    if (s) str_.assign(s, TextLength(s, len));
}

CCA_WString& CCA_WString::operator=(const NQWChar* s) {
    if (s)
        str_.assign(s);
    else
        str_.clear();
    return *this;
}

NQWChar CCA_WString::GetAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < str_.size() ? str_[static_cast<size_t>(index)] : 0;
}

int CCA_WString::Find(NQWChar c, int start) const {
    if (start < 0 || static_cast<size_t>(start) > str_.size()) return -1;
    size_t pos = str_.find(c, static_cast<size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CCA_WString::ReverseFind(NQWChar c) const {
    size_t pos = str_.rfind(c);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

// A null argument compares as the empty string.
int CCA_WString::Compare(const NQWChar* s) const { return str_.compare(s ? s : u""); }

CCA_WString CCA_WString::Left(int count) const { return CCA_WString(Slice(str_, 0, std::max(count, 0))); }

CCA_WString CCA_WString::Mid(int first, int count) const { return CCA_WString(Slice(str_, first, count)); }

CCA_WString CCA_WString::Right(int count) const {
    int n = GetLength();
    count = std::clamp(count, 0, n);
    return CCA_WString(Slice(str_, n - count, count));
}

CCA_WString CCA_StringConverter::utf8_to_unicode(const char* s, int len) {
    std::u16string out;
    if (s) zaz20::Utf8ToUtf16(s, TextLength(s, len), out);
    return CCA_WString(std::move(out));
}

CCA_String CCA_StringConverter::unicode_to_utf8(const NQWChar* s, int len) {
    std::string out;
    if (s) zaz20::Utf16ToUtf8(s, TextLength(s, len), out);
    return CCA_String(std::move(out));
}

// The local encoding is taken to be UTF-8.
CCA_WString CCA_StringConverter::local_to_unicode(const char* s, int len) { return utf8_to_unicode(s, len); }

CCA_String CCA_StringConverter::unicode_to_local(const NQWChar* s, int len) {
    return unicode_to_utf8(s, len);
}

bool CCA_StringConverter::IsValidUtf8(const char* s, int len) {
    if (!s) return false;
    size_t n = TextLength(s, len);
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        size_t step = zaz20::DecodeUtf8(u, n, i, &cp);
        // Any undecodable sequence makes the whole text invalid, while empty text is valid.
        if (step == 0) return false;
        i += step;
    }
    return true;
}
