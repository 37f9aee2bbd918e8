// Content and resource records: fonts, text codes, multimedia, attachments, descriptors, plain structures.
#include <zodedado/g_content.h>

#include "records/record_test_util.h"

#include <gtest/gtest.h>

namespace {

// Every member differs from its defaults, including the charset, whose constructor value is
// "unicode". The non-ASCII family name checks that UTF-8 text survives the JSON writer and reader.
G_Font* FilledFont() {
    auto* font = new G_Font();
    font->fontName = "SimSun";
    font->familyName = "宋体";
    font->charset = "GB18030";
    font->serif = font->bold = font->italic = font->fixedWidth = true;
    font->fontFile = "Res/font_1.ttf";
    return font;
}

// The text mixes ASCII, an accented letter, CJK characters and an emoji outside the Basic
// Multilingual Plane, so conversion to and from UTF-8 must keep every character. The deltas
// include a negative value and fractional values.
G_TextCode* FilledTextCode() {
    auto* code = new G_TextCode();
    code->text = CCA_StringConverter::utf8_to_unicode("Zoë 发票 😀");
    for (float value : {1.5f, 2.0f, -3.25f}) code->deltaX.Add(value);
    code->deltaY.Add(0.5f);
    return code;
}

// Runs ExpectRoundTrip once for each content record listed below.
class ContentRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ContentRoundTrip, WritesAndReadsBack) { ExpectRoundTrip(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Records, ContentRoundTrip,
                         testing::Values(RoundTripCase{"Font",
                                                       [] { return FilledFont(); },
                                                       [] { return new G_Font(); },
                                                       {"FontName", "FamilyName", "Charset", "Serif", "Bold",
                                                        "Italic", "FixedWidth", "FontFile"}},
                                         RoundTripCase{"TextCode",
                                                       [] { return FilledTextCode(); },
                                                       [] { return new G_TextCode(); },
                                                       {"TextCode", "DeltaX", "DeltaY"}},
                                         RoundTripCase{"MultiMedia",
                                                       [] {
                                                           // Video differs from Image, which an unknown type
                                                           // name reads as, so the Type member is visibly
                                                           // carried.
                                                           auto* info = new G_MultiMediaInfo();
                                                           info->type = G_MultiMediaInfo::Video;
                                                           info->format = "mp4";
                                                           info->fileLoc = "Res/v.mp4";
                                                           return info;
                                                       },
                                                       [] { return new G_MultiMediaInfo(); },
                                                       {"Type", "Format", "FileLoc"}},
                                         RoundTripCase{"Attachment",
                                                       [] {
                                                           // The attachID 3000000000 lies above the signed
                                                           // 32-bit maximum, and visible false differs from the
                                                           // constructor's true. 40.25 is exact in binary
                                                           // floating point, so the size compares equal after
                                                           // its text form is read back.
                                                           auto* info = new G_AttachmentInfo();
                                                           info->name = "original_invoice.xml";
                                                           info->format = "xml";
                                                           info->creationDate = "2020-08-17";
                                                           info->size = 40.25f;
                                                           info->fileLoc = "Attachs/original_invoice.xml";
                                                           info->attachID = 3000000000u;
                                                           info->visible = false;
                                                           return info;
                                                       },
                                                       [] { return new G_AttachmentInfo(); },
                                                       {"Name", "Format", "CreationDate", "Size", "FileLoc",
                                                        "AttachID", "Visible"}}),
                         RoundTripName);

// The constructor sets charset to "unicode", but a read from "{}" leaves it empty and clears every
// flag.
TEST(Content, FontReaderDefaults) {
    EXPECT_EQ(G_Font().charset, CCA_String("unicode"));
    std::unique_ptr<G_Font> font(FilledFont());
    font->FromString("{}");
    EXPECT_EQ(font->charset, CCA_String(""));
    EXPECT_EQ(font->fontName, CCA_String(""));
    EXPECT_EQ(font->familyName, CCA_String(""));
    EXPECT_EQ(font->fontFile, CCA_String(""));
    EXPECT_FALSE(font->serif || font->bold || font->italic || font->fixedWidth);
}

// The table expects exact, case-sensitive matches. "Bold" sets the flag only for the value "true",
// while "TRUE" and "1" leave it false. A lowercase name, or an unknown one such as Weight, changes
// nothing in the written text. Serif leaves Bold alone.
TEST(Content, SetFontByName) {
    struct Case {
        const char* name;
        const char* value;
        std::function<bool(G_Font&)> check;
    } cases[] = {
        {"Bold", "true", [](G_Font& f) { return f.bold; }},
        {"Bold", "TRUE", [](G_Font& f) { return !f.bold; }},
        {"Bold", "1", [](G_Font& f) { return !f.bold; }},
        {"Serif", "true", [](G_Font& f) { return f.serif && !f.bold; }},
        {"Italic", "true", [](G_Font& f) { return f.italic; }},
        {"FixedWidth", "true", [](G_Font& f) { return f.fixedWidth; }},
        {"FontName", "Kai", [](G_Font& f) { return f.fontName == "Kai"; }},
        {"FamilyName", "Kai", [](G_Font& f) { return f.familyName == "Kai"; }},
        {"Charset", "x", [](G_Font& f) { return f.charset == "x"; }},
        {"FontFile", "f.otf", [](G_Font& f) { return f.fontFile == "f.otf"; }},
        {"bold", "true", [](G_Font& f) { return !f.bold && f.ToString() == G_Font().ToString(); }},
        {"Weight", "700", [](G_Font& f) { return f.ToString() == G_Font().ToString(); }},
    };
    // Uses a fresh font per case, so no earlier case affects the check.
    for (const Case& c : cases) {
        G_Font font;
        font.SetFont(c.name, c.value);
        EXPECT_TRUE(c.check(font)) << c.name << "=" << c.value;
    }
    // "false" clears a flag that is already set.
    G_Font font;
    font.bold = true;
    font.SetFont("Bold", "false");
    EXPECT_FALSE(font.bold);
}

// The text is written as UTF-8 under "TextCode". A second read replaces the text but appends the
// deltas, so deltaX grows from 3 to 6 and deltaY from 1 to 2.
TEST(Content, TextCodeCarriesUnicodeAndAppendsDeltas) {
    std::unique_ptr<G_TextCode> code(FilledTextCode());
    NQSharedPtr<NQJson> json = code->ToJson();
    EXPECT_EQ(json->GetString("TextCode"), CCA_String("Zoë 发票 😀"));
    G_TextCode read;
    read.FromJson(json);
    EXPECT_EQ(read.text, code->text);
    EXPECT_EQ(read.deltaX.GetSize(), 3);
    read.FromJson(json);
    EXPECT_EQ(read.text, code->text);
    EXPECT_EQ(read.deltaX.GetSize(), 6);
    EXPECT_EQ(read.deltaY.GetSize(), 2);
    // Index 4 is the second value of the appended batch (3 values from the first read plus offset
    // 1), and that value is 2.0.
    EXPECT_EQ(read.deltaX[4], 2.0f);
    // Transforms are not carried.
    CCA_String withoutTransforms = code->ToString();
    // Adding a transform does not change the text, so transforms are not written.
    code->transforms.Add(G_Transform());
    EXPECT_EQ(code->ToString(), withoutTransforms);
    G_TextCode fromEmpty(*code);
    // Reading "{}" empties the text but keeps the three deltas and the transform, since missing
    // delta arrays add nothing.
    fromEmpty.FromString("{}");
    EXPECT_TRUE(fromEmpty.text.IsEmpty());
    EXPECT_EQ(fromEmpty.deltaX.GetSize(), 3);
    EXPECT_EQ(fromEmpty.transforms.GetSize(), 1);
}

// The copy carries each transform with its glyph list, and a fresh transform starts at
// codePosition -1.
TEST(Content, TextCodeCopiesTransforms) {
    G_TextCode code;
    G_Transform transform;
    transform.codePosition = 2;
    transform.codeCount = 1;
    transform.glyphCount = 2;
    transform.glyphs.Add(17);
    transform.glyphs.Add(18);
    code.transforms.Add(transform);
    G_TextCode copy(code);
    ASSERT_EQ(copy.transforms.GetSize(), 1);
    EXPECT_EQ(copy.transforms[0].codePosition, 2);
    EXPECT_EQ(copy.transforms[0].glyphs.GetSize(), 2);
    EXPECT_EQ(G_Transform().codePosition, -1);
}

// A known type name maps to its value, while an unknown one such as "Hologram" reads as Image. The
// attachment constructor sets visible to true, but a read from "{}" sets it false and zeroes the
// size and ID.
TEST(Content, MultimediaAndAttachmentReaderDefaults) {
    G_MultiMediaInfo media;
    media.FromString(R"({"Type":"Audio"})");
    EXPECT_EQ(media.type, G_MultiMediaInfo::Audio);
    media.FromString(R"({"Type":"Hologram"})");
    EXPECT_EQ(media.type, G_MultiMediaInfo::Image);

    EXPECT_TRUE(G_AttachmentInfo().visible);
    G_AttachmentInfo attachment;
    attachment.size = 3;
    attachment.attachID = 4;
    attachment.FromString("{}");
    EXPECT_FALSE(attachment.visible);
    EXPECT_EQ(attachment.size, 0);
    EXPECT_EQ(attachment.attachID, 0u);
}

// These descriptors write an empty object. G_PathObj writes no JSON at all, and its text equals
// what BuildJsonString gives for a null pointer.
TEST(Content, DescriptorsHaveNoJsonContent) {
    EXPECT_EQ(G_TextObj().ToString(), CCA_String("{}"));
    EXPECT_EQ(G_ImageObj().ToString(), CCA_String("{}"));
    EXPECT_EQ(G_Transform().ToString(), CCA_String("{}"));
    G_PathObj path;
    EXPECT_FALSE(path.ToJson());
    EXPECT_EQ(path.ToString(), NQJsonFactory::BuildJsonString(NQSharedPtr<const NQJson>()));

    // The text reader ignores value5, so 700 survives a text that names that member.
    G_TextObj text;
    text.value5 = 700;
    text.FromString(R"({"value5":1})");
    EXPECT_EQ(text.value5, 700);
}

// Constructor defaults are checked first; copies and moves then carry the bounds, font, text and
// path.
TEST(Content, DescriptorDefaultsAndCopies) {
    G_TextObj text;
    EXPECT_EQ(text.value1, 10.0f);
    EXPECT_EQ(text.value2, 1.0f);
    EXPECT_EQ(text.value5, 400);
    EXPECT_TRUE(text.flag3);
    EXPECT_FALSE(text.flag1 || text.flag2);
    EXPECT_TRUE(text.matrix.IsIdentity());
    text.boundary = CCA_GRect(1, 2, 3, 4);
    text.font.name = "Song";
    text.text = CCA_StringConverter::utf8_to_unicode("abc");
    G_TextObj copy(text);
    EXPECT_EQ(copy.boundary, text.boundary);
    EXPECT_EQ(copy.font, text.font);
    EXPECT_EQ(copy.text, text.text);

    CCA_Path square;
    square.AppendRect(CCA_GRect(0, 0, 1, 1));
    G_PathObj path;
    path.path = square;
    path.value3 = 5;
    // The moved-to object keeps the path and the value3 that the source held.
    G_PathObj moved(std::move(path));
    EXPECT_EQ(moved.path, square);
    EXPECT_EQ(moved.value3, 5);
    G_PathObj assigned;
    assigned = moved;
    EXPECT_EQ(assigned.path, moved.path);

    G_ImageObj image;
    EXPECT_EQ(image.value1 + image.value2 + image.value3, 0);
}

// G_MetaDatas copies its custom map. Changing the source after the copy leaves the copy's "Key" at
// "Value", and SetAt on an existing key replaces the value, so the count stays 2. Assignment takes
// the source's current value, "Changed".
TEST(Content, PlainStructures) {
    G_TextUnit unit;
    EXPECT_EQ(unit.value2, 400);
    unit.text1 = u"文字";
    // The move constructor keeps the UTF-16 text.
    G_TextUnit movedUnit(std::move(unit));
    EXPECT_EQ(movedUnit.text1, u"文字");

    G_MetaDatas meta;
    EXPECT_EQ(meta.docUsage, CCA_String("Normal"));
    meta.title = "T";
    meta.customDatas.SetAt("Key", "Value");
    meta.customDatas.SetAt("Other", "2");
    G_MetaDatas copy(meta);
    meta.customDatas.SetAt("Key", "Changed");
    CCA_String value;
    ASSERT_TRUE(copy.customDatas.Lookup("Key", value));
    EXPECT_EQ(value, CCA_String("Value"));
    EXPECT_EQ(copy.customDatas.GetCount(), 2);
    EXPECT_EQ(copy.title, CCA_String("T"));
    G_MetaDatas assigned;
    assigned = meta;
    ASSERT_TRUE(assigned.customDatas.Lookup("Key", value));
    EXPECT_EQ(value, CCA_String("Changed"));

    G_Preferences preferences;
    EXPECT_EQ(preferences.value2, 1);
    EXPECT_TRUE(preferences.flag1 && preferences.flag2 && preferences.flag3 && preferences.flag4);
    // Aggregate initialisation sets value1 to 1 and value2 to 2, and the copy keeps both.
    G_Color color{1, 2};
    G_Color colorCopy = color;
    EXPECT_EQ(colorCopy.value2, 2u);
}

}  // namespace
