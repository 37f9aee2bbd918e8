// Hostile and broken packages: every one is refused with a message naming what is wrong, or opens with
// what can be read; nothing crashes, hangs or reaches outside the package.
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "ofd_test_util.h"

using namespace ofdtest;
using Parts = std::vector<std::pair<std::string, std::string>>;

namespace {

// The content part of the small package's only page.
const std::string kPage = "Doc_0/Pages/Page_0/Content.xml";

// Wraps inner in depth PageBlock elements with IDs 100, 101 and so on. Depth 2 gives two opening
// tags, inner, then two closing tags.
std::string Nested(int depth, const std::string& inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<ofd:PageBlock ID=\"" + std::to_string(100 + i) + "\">";
    s += inner;
    for (int i = 0; i < depth; ++i) s += "</ofd:PageBlock>";
    return s;
}

// A one-page Document.xml, with the given template declarations passed as DocumentXml's second
// argument.
std::string TemplateDoc(const std::string& templates) {
    return DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>", templates);
}

// One hostile variation of the small package, with the outcome it must have.
struct OpenCase {
    const char* name;
    // Edits the freshly built parts before they are zipped.
    std::function<void(Parts&)> change;
    const char* openError;  // substring of the open error; null when the package must open
    const char* pageError;  // substring of page 0's parse error; null when the page must parse
};

}  // namespace

TEST(OfdHostile, RefusedOrReadCleanly) {
    const OpenCase cases[] = {
        {"no OFD.xml", [](Parts& p) { DropPart(p, "OFD.xml"); }, "OFD.xml", nullptr},
        {"OFD.xml not XML", [](Parts& p) { SetPart(p, "OFD.xml", "this is not xml"); }, "OFD.xml", nullptr},
        {"no DocBody", [](Parts& p) { SetPart(p, "OFD.xml", "<ofd:OFD xmlns:ofd=\"x\"/>"); }, "DocBody",
         nullptr},
        {"no DocRoot", [](Parts& p) { SetPart(p, "OFD.xml", OfdXml("")); }, "DocRoot", nullptr},
        {"DocRoot names a missing part",
         [](Parts& p) { SetPart(p, "OFD.xml", OfdXml("Doc_9/Document.xml")); }, "Doc_9/Document.xml",
         nullptr},
        {"DocRoot climbs above the root",
         [](Parts& p) { SetPart(p, "OFD.xml", OfdXml("../../../etc/passwd")); }, "DocRoot", nullptr},
        {"DocRoot is a drive path", [](Parts& p) { SetPart(p, "OFD.xml", OfdXml("C:\\Windows\\win.ini")); },
         "DocRoot", nullptr},
        {"DocRoot is a URL", [](Parts& p) { SetPart(p, "OFD.xml", OfdXml("file:///etc/passwd")); }, "DocRoot",
         nullptr},
        {"Document.xml has another root",
         [](Parts& p) { SetPart(p, "Doc_0/Document.xml", "<ofd:Page xmlns:ofd=\"x\"/>"); }, "Document",
         nullptr},
        {"page climbs above the root",
         [](Parts& p) {
             // A page location that climbs out of the package opens. The page then has no usable
             // content location, so it is never resolved outside the package.
             SetPart(p, "Doc_0/Document.xml",
                     DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"../../../../tmp/x.xml\"/>"));
         },
         nullptr, "no content location"},
        {"absolute page location stays in the package",
         [](Parts& p) {
             // A leading "/" is read against the package root. The error names "etc/passwd" as a
             // missing entry rather than reading the host file.
             SetPart(p, "Doc_0/Document.xml", DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"/etc/passwd\"/>"));
         },
         nullptr, "etc/passwd"},
        {"template refers to itself",
         [](Parts& p) {
             // Template 7's own part names template 7 as its template.
             SetPart(p, "Doc_0/Document.xml",
                     TemplateDoc("<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl_7.xml\"/>"));
             SetPart(p, "Doc_0/Tpl_7.xml",
                     "<ofd:Page xmlns:ofd=\"x\"><ofd:Template TemplateID=\"7\"/><ofd:Content/></ofd:Page>");
             SetPart(p, kPage,
                     "<ofd:Page xmlns:ofd=\"x\"><ofd:Template TemplateID=\"7\"/><ofd:Content/></ofd:Page>");
         },
         nullptr, "refers to itself"},
        {"templates refer to each other",
         [](Parts& p) {
             // A cycle of two: template A uses 8 and B uses 7. It is reported with the same
             // message as a template that names itself.
             SetPart(p, "Doc_0/Document.xml",
                     TemplateDoc("<ofd:TemplatePage ID=\"7\" BaseLoc=\"A.xml\"/><ofd:TemplatePage ID=\"8\" "
                                 "BaseLoc=\"B.xml\"/>"));
             SetPart(p, "Doc_0/A.xml",
                     "<ofd:Page xmlns:ofd=\"x\"><ofd:Template TemplateID=\"8\"/></ofd:Page>");
             SetPart(p, "Doc_0/B.xml",
                     "<ofd:Page xmlns:ofd=\"x\"><ofd:Template TemplateID=\"7\"/></ofd:Page>");
             SetPart(p, kPage, "<ofd:Page xmlns:ofd=\"x\"><ofd:Template TemplateID=\"7\"/></ofd:Page>");
         },
         nullptr, "refers to itself"},
        {"composite unit refers to itself",
         [](Parts& p) {
             // Composite unit 9 contains a composite object drawing unit 9.
             SetPart(p, "Doc_0/PublicRes.xml",
                     "<ofd:Res xmlns:ofd=\"x\"><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"9\" "
                     "Width=\"5\" "
                     "Height=\"5\"><ofd:Content><ofd:CompositeObject ID=\"10\" Boundary=\"0 0 5 5\" "
                     "ResourceID=\"9\"/>"
                     "</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits></ofd:Res>");
             SetPart(p, kPage,
                     PageXml("<ofd:CompositeObject ID=\"11\" Boundary=\"0 0 5 5\" ResourceID=\"9\"/>"));
         },
         nullptr, "refers to itself"},
        {"page blocks nested absurdly deep",
         [](Parts& p) {
             // 300 nested page blocks; parsing refuses them as nested too deeply.
             SetPart(p, kPage, PageXml(Nested(300, "<ofd:PathObject ID=\"4\" Boundary=\"0 0 1 1\"/>")));
         },
         nullptr, "nested too deeply"},
        {"page content not XML", [](Parts& p) { SetPart(p, kPage, "<<<>>>"); }, nullptr, "not well-formed"},
        {"missing optional parts", [](Parts& p) { DropPart(p, "Doc_0/PublicRes.xml"); }, nullptr, nullptr},
        {"damaged optional part",
         [](Parts& p) { SetPart(p, "Doc_0/PublicRes.xml", "<ofd:Res xmlns:ofd=\"x\"><ofd:Fonts>"); }, nullptr,
         nullptr},
        {"draw parameters in a loop",
         [](Parts& p) {
             // Draw parameters 8 and 9 are each relative to the other. The page must still parse,
             // so resolving the chain has to end.
             SetPart(p, "Doc_0/PublicRes.xml",
                     "<ofd:Res xmlns:ofd=\"x\"><ofd:DrawParams><ofd:DrawParam ID=\"8\" "
                     "Relative=\"9\"/><ofd:DrawParam "
                     "ID=\"9\" Relative=\"8\"/></ofd:DrawParams></ofd:Res>");
             SetPart(p, kPage, PageXml("<ofd:PathObject ID=\"4\" DrawParam=\"8\" Boundary=\"0 0 1 1\"/>"));
         },
         nullptr, nullptr},
        {"entry names that climb are ignored", [](Parts& p) { SetPart(p, "../../evil.xml", "<x/>"); },
         nullptr, nullptr},
    };
    // Each case starts from a fresh copy of the small package's parts, so cases do not affect one
    // another.
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = SmallPackageParts();
        c.change(parts);
        std::string error;
        auto pkg = Open(MakeZip(parts), &error);
        // For packages that must be refused, only the error text is checked before moving to the
        // next case.
        if (c.openError) {
            EXPECT_FALSE(pkg);
            EXPECT_NE(error.find(c.openError), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(pkg) << error;
        auto page = pkg->Doc(0)->ParsePage(0, &error);
        if (c.pageError) {
            EXPECT_FALSE(page);
            EXPECT_NE(error.find(c.pageError), std::string::npos) << error;
        } else {
            EXPECT_TRUE(page) << error;
        }
        // In every package that opened, no entry name contains "..". An entry zipped as
        // "../../evil.xml" therefore never appears under that name.
        for (const std::string& n : pkg->Names()) EXPECT_EQ(n.find(".."), std::string::npos) << n;
    }
}

TEST(OfdHostile, NotAPackage) {
    // An empty input, a ZIP local-header signature followed by junk, and 5000 letters: each is
    // refused with a message.
    for (const std::string& bytes :
         {std::string(), std::string("PK\x03\x04garbage", 12), std::string(5000, 'A')}) {
        std::string error;
        EXPECT_FALSE(Open(ofd::Bytes(bytes.begin(), bytes.end()), &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(OfdHostile, ZipBombIsRefusedNotExpanded) {
    ofd::Limits limits;
    // Each entry may expand to at most 1 MiB.
    limits.maxEntrySize = 1 << 20;
    // 8 MiB of spaces compress to a few kilobytes.
    Parts parts = SmallPackageParts();
    SetPart(parts, kPage, PageXml(std::string(8 << 20, ' ')));
    ofd::Bytes zip = MakeZip(parts);
    // The zip stays under 200000 bytes, so the limit must be applied to the expanded size, not to
    // the stored size.
    ASSERT_LT(zip.size(), 200000u);
    std::string error;
    auto pkg = Open(zip, &error, limits);
    // The package opens, because the oversized entry is only the page. The limit bites when the
    // page is parsed.
    ASSERT_TRUE(pkg) << error;
    EXPECT_FALSE(pkg->Doc(0)->ParsePage(0, &error));
    EXPECT_NE(error.find("size limit"), std::string::npos) << error;

    // Puts a 3 MiB subject into OFD.xml. Opening needs that part, so the whole open is refused and
    // the error names OFD.xml.
    SetPart(parts, "OFD.xml",
            OfdXml("Doc_0/Document.xml", "<ofd:Subject>" + std::string(3 << 20, 'x') + "</ofd:Subject>"));
    EXPECT_FALSE(Open(MakeZip(parts), &error, limits));
    EXPECT_NE(error.find("OFD.xml"), std::string::npos) << error;
}

// Patches every header (local and central) of the entry `name`: `field` is the offset of a 4-byte field in a
// local header; the central header holds the same field two bytes further on.
void PatchEntryField(ofd::Bytes& zip, const std::string& name, size_t field, uint32_t value) {
    // Writes value little-endian over the four bytes at the given offset.
    auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // Tries every offset. The bound keeps a 46-byte central header plus the name inside the
    // buffer, which also covers a local header's name at +30.
    for (size_t i = 0; i + 46 + name.size() <= zip.size(); ++i) {
        bool local = std::memcmp(&zip[i], "PK\x03\x04", 4) == 0;
        bool central = std::memcmp(&zip[i], "PK\x01\x02", 4) == 0;
        // The file name follows a local header at byte 30 and a central header at byte 46.
        size_t nameAt = local ? i + 30 : i + 46;
        // For field 14, a local header is patched at i + 14 and a central header at i + 16.
        if ((local || central) && std::memcmp(&zip[nameAt], name.data(), name.size()) == 0)
            put(i + field + (central ? 2 : 0));
    }
}

TEST(OfdHostile, DamagedEntriesAreReportedAndMisdeclaredSizesReadWhole) {
    // The page of the small package, deflated, with a wrong checksum: refused as damaged. With a wrong
    // declared size but intact data: read whole, never cut short at the size or padded to it.
    Parts parts = SmallPackageParts();
    // 4000 trailing spaces make the page compress, so the patched fields describe deflated data.
    SetPart(parts, kPage,
            PageXml("<ofd:PathObject ID=\"4\" Boundary=\"0 0 1 1\"/>" + std::string(4000, ' ')));
    // In a ZIP local header, the CRC-32 sits at offset 14 and the uncompressed size at 22.
    const size_t kCrc = 14, kSize = 22;
    for (auto [field, value] :
         std::vector<std::pair<size_t, uint32_t>>{{kCrc, 0x12345678u}, {kSize, 100}, {kSize, 90000}}) {
        SCOPED_TRACE(field == kCrc ? "checksum" : "size " + std::to_string(value));
        ofd::Bytes zip = MakeZip(parts);
        PatchEntryField(zip, kPage, field, value);
        std::string error;
        auto pkg = Open(zip, &error);
        ASSERT_TRUE(pkg) << error;
        auto page = pkg->Doc(0)->ParsePage(0, &error);
        // A checksum mismatch makes the page unreadable, and the error names its entry.
        if (field == kCrc) {
            EXPECT_FALSE(page);
            EXPECT_NE(error.find(kPage), std::string::npos) << error;
        } else {
            // With a wrong size but intact data, the page still yields its one path object.
            ASSERT_TRUE(page) << error;
            ASSERT_EQ(page->layers.size(), 1u);
            EXPECT_EQ(page->layers[0].objects.size(), 1u);
        }
    }
}

TEST(OfdHostile, PackageLargerThanTheLimit) {
    ofd::Limits limits;
    // 100 bytes is smaller than the zipped small package, so opening it fails on the package size.
    limits.maxPackageSize = 100;
    std::string error;
    EXPECT_FALSE(Open(MakeZip(SmallPackageParts()), &error, limits));
    EXPECT_NE(error.find("size limit"), std::string::npos);
}

TEST(OfdHostile, TooManyObjectsOnAPage) {
    ofd::Limits limits;
    limits.maxObjectsPerPage = 10;
    std::string body;
    // Twenty path objects against a limit of 10 per page; parsing fails with an error mentioning
    // the limit.
    for (int i = 0; i < 20; ++i)
        body += "<ofd:PathObject ID=\"" + std::to_string(100 + i) + "\" Boundary=\"0 0 1 1\"/>";
    Parts parts = SmallPackageParts();
    SetPart(parts, kPage, PageXml(body));
    std::string error;
    auto pkg = Open(MakeZip(parts), &error, limits);
    ASSERT_TRUE(pkg);
    EXPECT_FALSE(pkg->Doc(0)->ParsePage(0, &error));
    EXPECT_NE(error.find("limit"), std::string::npos) << error;
}

TEST(OfdHostile, AbsurdNumbersAreRefusedOrClamped) {
    Parts parts = SmallPackageParts();
    // Every number here is out of range: NaN and 1e400 in the boundary, inf in the CTM, negative
    // size and line width, a huge alpha, and non-finite text positions. The page area has a
    // negative height.
    SetPart(
        parts, kPage,
        PageXml(
            "<ofd:TextObject ID=\"4\" Boundary=\"NaN 0 1e400 5\" CTM=\"inf 0 0 1 0 0\" Font=\"5\" "
            "Size=\"-1e300\" "
            "Alpha=\"99999\" LineWidth=\"-5\"><ofd:TextCode X=\"1e308\" Y=\"nan\" DeltaX=\"g 4000000000 1.5 "
            "g -5 2 g\">ABC</ofd:TextCode></ofd:TextObject>",
            "0 0 1e300 -5"));
    std::string error;
    auto pkg = Open(MakeZip(parts), &error);
    ASSERT_TRUE(pkg) << error;
    ofd::Box box;
    ASSERT_TRUE(pkg->Doc(0)->PageBox(0, box, &error));
    EXPECT_TRUE(box == (ofd::Box{0, 0, 210, 297})) << "an absurd page area falls back to the document's";
    auto page = pkg->Doc(0)->ParsePage(0, &error);
    ASSERT_TRUE(page) << error;
    const ofd::GraphicObject& o = page->layers[0].objects[0];
    // A CTM containing inf is dropped, so the object has none.
    EXPECT_FALSE(o.hasCtm);
    // An alpha of 99999 is clamped to 255, and a negative line width is replaced by 0.353.
    EXPECT_EQ(o.alpha, 255);
    EXPECT_DOUBLE_EQ(o.lineWidth, 0.353);
    EXPECT_TRUE(std::isfinite(o.bounds.x) && std::isfinite(o.bounds.w));
    ASSERT_EQ(o.codes.size(), 1u);
    // "ABC" has three glyphs, so there are at most two gaps between them. The 4000000000 repeat
    // and the stray "g" entries cannot produce more deltas.
    EXPECT_LE(o.codes[0].dx.size(), 2u) << "a repeat count never expands past the glyphs";
    EXPECT_TRUE(std::isfinite(o.codes[0].x) && std::isfinite(o.codes[0].y));
}

TEST(OfdHostile, NumberParsing) {
    EXPECT_EQ(ofd::ParseNumber("  12.5 "), 12.5);
    EXPECT_EQ(ofd::ParseNumber("+3"), 3);
    EXPECT_EQ(ofd::ParseNumber("1e-400"), 0) << "below the smallest double: zero, as close as it gets";
    // "1e8" fails in the one-argument form; the plain-decimal test below passes 1e300 as a second
    // argument.
    for (const char* bad : {"", "nan", "inf", "-inf", "1e400", "12x", "1e8", "--1"})
        EXPECT_FALSE(ofd::ParseNumber(bad)) << bad;
    // A box with a negative width, or with only three numbers, is refused.
    EXPECT_FALSE(ofd::ParseBox("0 0 -5 5"));
    EXPECT_FALSE(ofd::ParseBox("0 0 5"));
    EXPECT_FALSE(ofd::ParseMatrix("1 0 0 1 0"));
    // IDs must fit an unsigned 32-bit value: -1 and 2^32 are both refused.
    EXPECT_FALSE(ofd::ParseId("-1"));
    EXPECT_FALSE(ofd::ParseId("4294967296"));
    // "g 3 1.5" expands to three 1.5 values, then 2 follows, giving four deltas under the cap of
    // 10.
    EXPECT_EQ(ofd::ParseDeltas("g 3 1.5 2", 10), (std::vector<double>{1.5, 1.5, 1.5, 2}));
    // A repeat count of 3000000000 yields only the 4 values the cap allows.
    EXPECT_EQ(ofd::ParseDeltas("g 3000000000 1", 4).size(), 4u);
    // Unlike ParseNumbers, the delta list keeps the values read before the first bad token and
    // stops there.
    EXPECT_EQ(ofd::ParseDeltas("1 2 x 3", 10), (std::vector<double>{1, 2}));
    // Exponents and a leading plus are accepted: 1e1 gives 10 twice, then 0.5.
    EXPECT_EQ(ofd::ParseDeltas("g 2 1e1 +0.5", 10), (std::vector<double>{10, 10, 0.5}));
    // Lists: separators of any kind, the general forms, and one bad or extra number spoils the list.
    EXPECT_EQ(ofd::ParseNumbers(" 1,2\t\r\n3 ", 10), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ofd::ParseNumbers("+5 -0.5 1e3 3.7041687965393066", 10),
              (std::vector<double>{5, -0.5, 1000, 3.7041687965393066}));
    for (const char* bad : {"1 x", "1 2.5.5", "1 inf", "1 -", "1 -+2", "1 1e400"})
        EXPECT_FALSE(ofd::ParseNumbers(bad, 10)) << bad;
    // More numbers than the given maximum refuses the list, while blank text gives an empty list
    // rather than a failure.
    EXPECT_FALSE(ofd::ParseNumbers("1 2 3", 2));
    EXPECT_EQ(ofd::ParseNumbers(" ", 2), std::vector<double>{});
    // Glyph indices: unsigned 32-bit, a fraction cut off; anything else spoils the list.
    EXPECT_EQ(ofd::ParseGlyphIds(" 7 0 4294967295 1.9 00012", 10),
              (std::vector<uint32_t>{7, 0, 4294967295u, 1, 12}));
    for (const char* bad : {"4294967296", "12345678901", "-1", "1 x", "1e10"})
        EXPECT_FALSE(ofd::ParseGlyphIds(bad, 10)) << bad;
    // Three indices over a maximum of 2 refuse the list; empty text gives an empty list.
    EXPECT_FALSE(ofd::ParseGlyphIds("1 2 3", 2));
    EXPECT_EQ(ofd::ParseGlyphIds("", 2), std::vector<uint32_t>{});
    // "." and ".." segments are resolved and backslashes become slashes. A path that climbs above
    // the root normalises to the empty string.
    EXPECT_EQ(ofd::NormaliseEntryName("a/./b/../c"), "a/c");
    EXPECT_EQ(ofd::NormaliseEntryName("/a\\b"), "a/b");
    EXPECT_EQ(ofd::NormaliseEntryName("a/../../b"), "");
    // Names that merely contain dots are kept as they are; only segments that are exactly "." or
    // ".." are resolved.
    for (auto [raw, norm] : std::vector<std::pair<std::string, std::string>>{
             {"Doc_0/Pages/Page_0/Content.xml", "Doc_0/Pages/Page_0/Content.xml"},
             {".a/..b/c.", ".a/..b/c."},
             {"a//b/", "a/b"},
             {"./a", "a"},
             {"a/..", ""},
             {"", ""}})
        EXPECT_EQ(ofd::NormaliseEntryName(raw), norm) << raw;
    // M, L, B with its six operands, and C are kept. Q is followed by only two numbers, so reading
    // stops before it.
    auto cmds = ofd::ParsePathData("M 0 0 L 10 5 B 1 2 3 4 5 6 C Q 1 1", 100, 1e7);
    ASSERT_EQ(cmds.size(), 4u) << "a command short of operands ends the path";
    EXPECT_EQ(cmds[2].op, 'B');
}

TEST(OfdHostile, PlainDecimalsReadToTheValueOfTheGeneralConversion) {
    // Numbers are read by a quick path when they are plain decimals: every value must be the one the
    // general conversion gives, to the last bit and the sign of zero.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "5.",
                                      ".5",
                                      "-.5",
                                      "0.1",
                                      "0.3",
                                      "3.53",
                                      "3.88",
                                      "-0.0",
                                      "1.0000",
                                      "123456789012345",
                                      "1234567890123456",
                                      "0.000000000000001",
                                      "999999999999999.9"};
    // A fixed seed makes the 20000 generated texts the same on every run.
    std::mt19937 random(12);
    for (int i = 0; i < 20000; ++i) {
        // About one text in four is negative, with 1 to 17 digits.
        std::string t = random() % 4 == 0 ? "-" : "";
        int digits = 1 + static_cast<int>(random() % 17);
        // The dot falls before digit index dot. A value of 0 gives forms like ".5"; -1 and digits
        // both give no dot, since the loop index never reaches digits.
        int dot = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;  // -1: none
        for (int d = 0; d < digits; ++d) {
            if (d == dot) t += '.';
            t += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double want = 0;
        // std::from_chars is the general conversion, and it must consume the whole text for the
        // comparison to count.
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), want);
        ASSERT_TRUE(ec == std::errc() && ptr == t.data() + t.size()) << t;
        // The bound of 1e300 admits every generated value, up to 17 digits.
        auto got = ofd::ParseNumber(t, 1e300);
        ASSERT_TRUE(got) << t;
        // memcmp compares the bits, so -0 and 0 are told apart, which an equality test on doubles
        // would miss.
        EXPECT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << t << ": " << *got << " != " << want;
    }
}

TEST(OfdHostile, GlyphIndexListsReadEveryLengthAndSeparator) {
    // Indices are read several characters at a time where the text allows: every length of index, at every
    // distance from the end of the list, must read to its value.
    std::mt19937 random(7);
    // The separators accepted between indices.
    const char kSeps[] = {' ', ',', '\t', '\n', '\r'};
    for (int list = 0; list < 2000; ++list) {
        std::string text;
        std::vector<uint32_t> want;
        // 1 to 12 indices per list, each 1 to 10 digits long.
        int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            int digits = 1 + static_cast<int>(random() % 10);
            uint64_t v = 0;
            std::string number;
            for (int d = 0; d < digits; ++d) {
                int digit = static_cast<int>(random() % 10);
                number += static_cast<char>('0' + digit);
                v = v * 10 + static_cast<uint64_t>(digit);
            }
            // A 10-digit value can exceed 2^32 - 1. Such values are left out of both the text and
            // the expected list.
            if (v > 0xFFFFFFFFu) continue;
            // One or two separators come before each index, so every text starts with a separator.
            int seps = 1 + static_cast<int>(random() % 2);
            for (int k = 0; k < seps; ++k) text += kSeps[random() % sizeof kSeps];
            text += number;
            want.push_back(static_cast<uint32_t>(v));
        }
        // 100 is above the most indices a list can hold, so the maximum never refuses a list here.
        auto got = ofd::ParseGlyphIds(text, 100);
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(OfdHostile, TextLengthCountsWhatDecodingReads) {
    // Text codes are counted without being decoded: the count must be the number of code points decoding
    // gives, for valid text and for every kind of broken sequence.
    std::mt19937 random(3);
    // Whole sequences of each length, then stray, cut short, surrogate, beyond U+10FFFF and overlong ones.
    const std::vector<std::string> pieces = {"a",
                                             "\xC3\xA9",
                                             "\xE4\xB8\xAD",
                                             "\xF0\x9F\x98\x80",
                                             "\x80",
                                             "\xC3",
                                             "\xE4\xB8",
                                             "\xED\xA0\x80",
                                             "\xED\x9F\xBF",
                                             "\xF4\x90\x80\x80",
                                             "\xF4\x8F\xBF\xBF",
                                             "\xF8",
                                             "\xFF",
                                             "\xC0\x80",
                                             "\xF0\x9F"};
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        // Joins 0 to 7 pieces chosen at random, so empty text and pieces cut apart by their
        // neighbours are both covered.
        for (int k = static_cast<int>(random() % 8); k > 0; --k) text += pieces[random() % pieces.size()];
        // PrintToString shows the raw bytes of a failing text.
        EXPECT_EQ(ofd::Utf8Length(text), ofd::Utf8ToU32(text).size()) << ::testing::PrintToString(text);
    }
}

TEST(OfdHostile, DamagedXmlKeepsWhatWasRead) {
    // Document.xml cut off after its pages: the pages are still there, with a warning.
    Parts parts = SmallPackageParts();
    std::string doc = DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>");
    // Cuts off the last 20 characters, which removes closing tags after the page list.
    SetPart(parts, "Doc_0/Document.xml", doc.substr(0, doc.size() - 20));
    std::string error;
    auto pkg = Open(MakeZip(parts), &error);
    ASSERT_TRUE(pkg) << error;
    EXPECT_EQ(pkg->Doc(0)->PageCount(), 1u);
    // The damage is reported as a warning, not an error. The first warning says the XML is not
    // well-formed.
    auto warnings = pkg->TakeWarnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("not well-formed"), std::string::npos) << warnings[0];
    // The page listed before the cut still parses.
    EXPECT_TRUE(pkg->Doc(0)->ParsePage(0, &error)) << error;
}
