/*
 * Tests the narrow and wide string classes and the UTF-8/UTF-16 converter. The string tests cover
 * null input, explicit lengths, searching, clamping of substrings, number parsing and formatting.
 * A table of valid and ill-formed UTF-8 inputs is decoded, validated, and round-tripped where
 * valid. The converter is expected to reject lone surrogates in either direction, producing an
 * empty result instead of a partial one.
 */
#include <gtest/gtest.h>

#include <string>

#include <zaz20/ca_string.h>

namespace {

TEST(CCAString, ConstructsFromTextLengthAndNull) {
    EXPECT_EQ(CCA_String("hello"), "hello");
    EXPECT_EQ(CCA_String("hello", 3), "hel");
    // A length of -1 measures the text up to its terminating NUL.
    EXPECT_EQ(CCA_String("hello", -1).GetLength(), 5);
    EXPECT_TRUE(CCA_String(nullptr).IsEmpty());
    EXPECT_STREQ(CCA_String(nullptr).c_str(), "");
    std::string withNul("a\0b", 3);
    // With an explicit length, an embedded NUL is kept, so the length is 3, not 1.
    EXPECT_EQ(CCA_String(withNul.data(), 3).GetLength(), 3);
}

TEST(CCAString, CopyAssignAppendConcat) {
    CCA_String a("ab");
    CCA_String b = a;
    b += "cd";
    b += 'e';
    b += CCA_String("f");
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "abcdef");
    EXPECT_EQ(a + "x", "abx");
    EXPECT_EQ("x" + a, "xab");
    EXPECT_EQ(a + b, "ababcdef");
    a = nullptr;
    EXPECT_TRUE(a.IsEmpty());
    CCA_String self("same");
    // Assigning from the string's own c_str() must not free the source before copying it.
    self = self.c_str();
    EXPECT_EQ(self, "same");
    const char* raw = b;
    EXPECT_STREQ(raw, "abcdef");
    EXPECT_TRUE(CCA_String("a") < CCA_String("b"));
}

TEST(CCAString, CompareIsCaseSensitive) {
    struct Row {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {{"abc", "abc", 0}, {"abc", "ABC", 1}, {"ab", "abc", -1}, {"", nullptr, 0}, {"a", nullptr, 1}};
    for (const Row& r : rows) {
        int c = CCA_String(r.a).Compare(r.b);
        // Only the sign of Compare is specified, so it is folded to -1, 0 or 1 before comparing.
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a;
    }
    EXPECT_EQ(CCA_String("abc").CompareNoCase("ABC"), 0);
}

TEST(CCAString, FindReplaceCase) {
    CCA_String s("a.b.c");
    EXPECT_EQ(s.Find("."), 1);
    // The start index is inclusive, so searching from 2 skips the dot at 1 and finds the one at 3.
    EXPECT_EQ(s.Find(".", 2), 3);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.Find(nullptr), -1);
    EXPECT_EQ(s.Find(".", 99), -1);
    EXPECT_EQ(s.Find('c'), 4);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.Replace('.', '/'), 2);
    EXPECT_EQ(s, "a/b/c");
    EXPECT_EQ(s.Replace("/", "::"), 2);
    EXPECT_EQ(s, "a::b::c");
    // An empty pattern matches nothing and replaces nothing.
    EXPECT_EQ(s.Replace("", "x"), 0);
    // Case mapping touches only ASCII letters and leaves the multibyte UTF-8 bytes unchanged.
    CCA_String mixed("MiXeD \xE4\xB8\xAD");
    mixed.MakeLower();
    EXPECT_EQ(mixed, "mixed \xE4\xB8\xAD");
    mixed.MakeUpper();
    EXPECT_EQ(mixed, "MIXED \xE4\xB8\xAD");
    CCA_String padded("  x \t");
    padded.Trim();
    EXPECT_EQ(padded, "x");
}

TEST(CCAString, NumbersAndFormat) {
    EXPECT_FLOAT_EQ(CCA_String("3.25").GetFloat(), 3.25f);
    // Leading whitespace is skipped and parsing stops at the first character that is not part of
    // the number: -1.5e2 gives -150.
    EXPECT_FLOAT_EQ(CCA_String("  -1.5e2 rest").GetFloat(), -150.0f);
    EXPECT_FLOAT_EQ(CCA_String("abc").GetFloat(), 0.0f);
    EXPECT_EQ(CCA_String("42px").GetInteger(), 42);
    CCA_String s;
    // Format returns the resulting length, and "File(7)" is 7 characters.
    EXPECT_EQ(s.Format("%s(%d)", "File", 7), 7);
    EXPECT_EQ(s, "File(7)");
    std::string big(1000, 'x');
    // A 1000-character argument plus "!" must yield all 1001 characters without truncation.
    s.Format("%s!", big.c_str());
    EXPECT_EQ(s.GetLength(), 1001);
    EXPECT_EQ(CCA_String::FormatText("%.2f", 1.5), "1.50");
}

TEST(CCAString, SubstringsClamp) {
    CCA_String s("abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(2, 2), "cd");
    EXPECT_EQ(s.Mid(10), "");
    // A negative start is clamped to 0, and the count of 2 is kept, giving "ab".
    EXPECT_EQ(s.Mid(-3, 2), "ab");
    EXPECT_EQ(s.Left(3), "abc");
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.GetAt(1), 'b');
    // Reading at the length itself returns '\0'.
    EXPECT_EQ(s.GetAt(6), '\0');
}

TEST(CCAWString, Basics) {
    CCA_WString w(u"path/to/file.ofd");
    EXPECT_EQ(w.GetLength(), 16);
    // The last '/' in "path/to/file.ofd" is at index 7, so Mid(8) starts at "file.ofd".
    EXPECT_EQ(w.ReverseFind(u'/'), 7);
    EXPECT_EQ(w.ReverseFind(u'#'), -1);
    EXPECT_EQ(w.Left(4), CCA_WString(u"path"));
    EXPECT_EQ(w.Mid(8), CCA_WString(u"file.ofd"));
    EXPECT_EQ(w.Right(3), CCA_WString(u"ofd"));
    EXPECT_EQ(w.Compare(u"path/to/file.ofd"), 0);
    const NQWChar* raw = w;
    EXPECT_EQ(raw[0], u'p');
    w.Empty();
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_TRUE(CCA_WString(nullptr).IsEmpty());
    // The explicit length 1 keeps only 'a' from u"ab".
    CCA_WString a(u"ab", 1);
    a += u'c';
    EXPECT_EQ(a, CCA_WString(u"ac"));
}

// One table row pairs a UTF-8 input with the UTF-16 output it should decode to and whether it is
// well formed.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;  // expected; empty with valid=false means rejected
    bool valid;
};

// Every ill-formed class of the Unicode UTF-8 table, plus boundary scalars.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", u"", true},
    {"ascii", "OFD", u"OFD", true},
    {"two byte", "\xC3\xA9", u"\u00E9", true},
    {"three byte", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587", true},
    {"four byte", "\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"max scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF", true},
    {"first after surrogates", "\xEE\x80\x80", u"\uE000", true},
    {"BOM kept",
     "\xEF\xBB\xBF"
     "a",
     u"\uFEFFa", true},
    {"overlong slash 2", "\xC0\xAF", u"", false},
    {"overlong C1", "\xC1\xBF", u"", false},
    {"overlong 3", "\xE0\x80\xAF", u"", false},
    {"overlong 3 max", "\xE0\x9F\xBF", u"", false},
    {"overlong 4", "\xF0\x80\x80\xAF", u"", false},
    {"overlong 4 max", "\xF0\x8F\xBF\xBF", u"", false},
    {"high surrogate", "\xED\xA0\x80", u"", false},
    {"low surrogate", "\xED\xBF\xBF", u"", false},
    {"surrogate pair as CESU", "\xED\xA0\xBD\xED\xB8\x80", u"", false},
    {"above 10FFFF", "\xF4\x90\x80\x80", u"", false},
    {"F5 lead", "\xF5\x80\x80\x80", u"", false},
    {"FF byte", "\xFF", u"", false},
    {"FE byte", "\xFE", u"", false},
    {"lone continuation",
     "a\x80"
     "b",
     u"", false},
    {"truncated 2", "\xC3", u"", false},
    {"truncated 3", "\xE4\xB8", u"", false},
    {"truncated 4", "\xF0\x9F\x98", u"", false},
    {"bad continuation", "\xE4\x41\xAD", u"", false},
    {"five byte form", "\xF8\x88\x80\x80\x80", u"", false},
};

TEST(StringConverter, Utf8ToUnicodeTable) {
    for (const Utf8Case& c : kUtf8Cases) {
        CCA_WString w = CCA_StringConverter::utf8_to_unicode(c.utf8.data(), static_cast<int>(c.utf8.size()));
        // Any ill-formed sequence makes the whole result empty, never a partly decoded prefix.
        EXPECT_EQ(w.str(), c.utf16) << c.name;
        EXPECT_EQ(CCA_StringConverter::IsValidUtf8(c.utf8.data(), static_cast<int>(c.utf8.size())), c.valid)
            << c.name;
        // Only valid rows are round-tripped, because rejected rows have no UTF-16 form to encode
        // back.
        if (c.valid) {
            CCA_String back = CCA_StringConverter::unicode_to_utf8(w.c_str(), w.GetLength());
            EXPECT_EQ(back.str(), c.utf8) << c.name;
        }
    }
    EXPECT_TRUE(CCA_StringConverter::utf8_to_unicode(nullptr).IsEmpty());
    EXPECT_FALSE(CCA_StringConverter::IsValidUtf8(nullptr));
}

TEST(StringConverter, UnicodeToUtf8RejectsLoneSurrogates) {
    struct Row {
        const char* name;
        std::u16string in;
        std::string out;
    } rows[] = {
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high at end", std::u16string(u"a") + char16_t(0xD83D), ""},
        {"lone high mid", std::u16string(1, char16_t(0xD83D)) + u"a", ""},
        {"lone low", std::u16string(1, char16_t(0xDE00)), ""},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""},
        {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Row& r : rows) {
        CCA_String s = CCA_StringConverter::unicode_to_utf8(r.in.data(), static_cast<int>(r.in.size()));
        EXPECT_EQ(s.str(), r.out) << r.name;
    }
    EXPECT_TRUE(CCA_StringConverter::unicode_to_utf8(nullptr).IsEmpty());
    // Plain ASCII must pass through the local-encoding conversions unchanged.
    EXPECT_EQ(CCA_StringConverter::local_to_unicode("x").str(), u"x");
    EXPECT_EQ(CCA_StringConverter::unicode_to_local(u"x").str(), "x");
}

}  // namespace
