// Text types: CCA_String (8-bit, UTF-8 unless a caller says otherwise), CCA_WString (UTF-16 code units) and
// the conversions between them.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include <zaz20/zaz20_export.h>

// One UTF-16 code unit (wchar_t on Windows, where it is 16 bits wide).
using NQWChar = char16_t;

// Byte string over std::string. Never null: a null const char* gives the empty string. Not synchronised: one
// thread at a time per object (distinct objects are independent).
class ZAZ20_API CCA_String {
public:
    CCA_String() = default;
    // Copies len bytes of s, or up to its terminator when len is -1; null s gives the empty string.
    CCA_String(const char* s, int len = -1);
    CCA_String(const std::string& s) : str_(s) {}
    CCA_String(std::string&& s) noexcept : str_(std::move(s)) {}
    CCA_String(const CCA_String&) = default;
    CCA_String(CCA_String&&) noexcept = default;
    CCA_String& operator=(const CCA_String&) = default;
    CCA_String& operator=(CCA_String&&) noexcept = default;
    CCA_String& operator=(const char* s);

    CCA_String& operator+=(const CCA_String& s) {
        str_ += s.str_;
        return *this;
    }
    CCA_String& operator+=(const char* s);
    CCA_String& operator+=(char c) {
        str_ += c;
        return *this;
    }

    // Always a valid terminated text (never null), valid until the string changes.
    operator const char*() const { return str_.c_str(); }
    const char* c_str() const { return str_.c_str(); }
    const std::string& str() const { return str_; }
    std::string& str() { return str_; }

    int GetLength() const { return static_cast<int>(str_.size()); }
    bool IsEmpty() const { return str_.empty(); }
    void Empty() { str_.clear(); }
    // Byte at index; 0 when index is out of range.
    char GetAt(int index) const;

    // 0 when equal byte for byte (case-sensitive), negative/positive like strcmp; null s compares as "".
    int Compare(const char* s) const;
    // Like Compare but ASCII letters compare without case.
    int CompareNoCase(const char* s) const;
    // Index of the first occurrence at or after start; -1 when absent (or sub is null/start out of range).
    int Find(const char* sub, int start = 0) const;
    int Find(char c, int start = 0) const;
    // Index of the last occurrence of c; -1 when absent.
    int ReverseFind(char c) const;
    // Replaces every from by to; returns the number of replacements.
    int Replace(char from, char to);
    // Replaces every non-overlapping occurrence of from (non-empty) by to; returns the number of
    // replacements.
    int Replace(const char* from, const char* to);
    // ASCII case mapping in place (UTF-8 multi-byte sequences are left alone).
    void MakeLower();
    void MakeUpper();
    void TrimLeft();
    void TrimRight();
    void Trim() {
        TrimRight();
        TrimLeft();
    }
    // Leading decimal number as float (after spaces; '.' as the decimal point whatever the locale); 0 when
    // the text holds none or it is out of float range.
    float GetFloat() const;
    // Leading decimal integer; 0 when the text holds none.
    int GetInteger() const;

    // Replaces the content with printf-style formatted text; returns the new length (-1 on a format error,
    // the string is then empty).
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Static form of Format.
    static CCA_String FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Substrings; counts and positions are clamped to the text, so out-of-range arguments give shorter
    // results.
    CCA_String Mid(int first, int count = -1) const;
    CCA_String Left(int count) const;
    CCA_String Right(int count) const;

    friend bool operator==(const CCA_String& a, const CCA_String& b) { return a.str_ == b.str_; }
    friend bool operator==(const CCA_String& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator<(const CCA_String& a, const CCA_String& b) { return a.str_ < b.str_; }
    friend CCA_String operator+(const CCA_String& a, const CCA_String& b) {
        return CCA_String(a.str_ + b.str_);
    }
    friend CCA_String operator+(const CCA_String& a, const char* b) {
        CCA_String r(a);
        r += b;
        return r;
    }
    friend CCA_String operator+(const char* a, const CCA_String& b) {
        CCA_String r(a);
        r += b;
        return r;
    }

private:
    std::string str_;
};

// UTF-16 string over std::u16string. Never null, like CCA_String.
class ZAZ20_API CCA_WString {
public:
    CCA_WString() = default;
    // Copies len code units of s, or up to its terminator when len is -1; null s gives the empty string.
    CCA_WString(const NQWChar* s, int len = -1);
    CCA_WString(const std::u16string& s) : str_(s) {}
    CCA_WString(std::u16string&& s) noexcept : str_(std::move(s)) {}
    CCA_WString(const CCA_WString&) = default;
    CCA_WString(CCA_WString&&) noexcept = default;
    CCA_WString& operator=(const CCA_WString&) = default;
    CCA_WString& operator=(CCA_WString&&) noexcept = default;
    CCA_WString& operator=(const NQWChar* s);

    CCA_WString& operator+=(const CCA_WString& s) {
        str_ += s.str_;
        return *this;
    }
    CCA_WString& operator+=(NQWChar c) {
        str_ += c;
        return *this;
    }

    // Always a valid terminated text.
    operator const NQWChar*() const { return str_.c_str(); }
    const NQWChar* c_str() const { return str_.c_str(); }
    const std::u16string& str() const { return str_; }
    std::u16string& str() { return str_; }

    int GetLength() const { return static_cast<int>(str_.size()); }
    bool IsEmpty() const { return str_.empty(); }
    // Clears the string.
    void Empty() { str_.clear(); }
    NQWChar GetAt(int index) const;

    int Find(NQWChar c, int start = 0) const;
    // Index of the last occurrence of c; -1 when absent.
    int ReverseFind(NQWChar c) const;
    int Compare(const NQWChar* s) const;
    CCA_WString Left(int count) const;
    CCA_WString Mid(int first, int count = -1) const;
    CCA_WString Right(int count) const;

    friend bool operator==(const CCA_WString& a, const CCA_WString& b) { return a.str_ == b.str_; }
    friend bool operator<(const CCA_WString& a, const CCA_WString& b) { return a.str_ < b.str_; }
    friend CCA_WString operator+(const CCA_WString& a, const CCA_WString& b) {
        return CCA_WString(a.str_ + b.str_);
    }

private:
    std::u16string str_;
};

// Conversions between UTF-8, UTF-16 and the local 8-bit encoding (UTF-8 on this platform). Stateless, any
// thread.
class ZAZ20_API CCA_StringConverter {
public:
    // UTF-8 to UTF-16; empty for null or invalid UTF-8 (overlong forms, surrogate code points, values above
    // U+10FFFF, truncated sequences, stray continuation bytes). len -1 = to the terminator.
    static CCA_WString utf8_to_unicode(const char* s, int len = -1);
    // UTF-16 to UTF-8; empty for null or for a lone surrogate anywhere in s.
    static CCA_String unicode_to_utf8(const NQWChar* s, int len = -1);
    // Local encoding to UTF-16 (same as utf8_to_unicode here).
    static CCA_WString local_to_unicode(const char* s, int len = -1);
    // UTF-16 to the local encoding (same as unicode_to_utf8 here).
    static CCA_String unicode_to_local(const NQWChar* s, int len = -1);
    // True when the len bytes (len -1 = to the terminator) are well-formed UTF-8; null is not.
    static bool IsValidUtf8(const char* s, int len = -1);
};
