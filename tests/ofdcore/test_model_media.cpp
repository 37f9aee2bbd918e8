// Pictures given as base64 become MultiMedia resources of the package model and survive a save.
#include "ofd/xml.h"
#include "ofd_test_util.h"

using namespace ofdtest;

namespace {

// Copies the characters of s into a byte vector, so decoded output can be compared with a plain
// string through EXPECT_EQ.
ofd::Bytes BytesOf(std::string_view s) { return ofd::Bytes(s.begin(), s.end()); }

// A page with an empty Content, used as the body of a template part so that a TemplatePage in
// CommonData points at a part that parses.
const char kTemplate[] = "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content/></ofd:Page>";

// The small package with these CommonData additions and parts, given a PNG picture, saved and reopened.
std::unique_ptr<ofd::Package> WithPicture(const std::string& commonExtra,
                                          const std::vector<std::pair<std::string, std::string>>& extraParts,
                                          uint32_t& id) {
    // Document.xml is rebuilt so that its CommonData carries commonExtra after the single page
    // entry.
    auto parts = SmallPackageParts();
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>", commonExtra));
    // Extra parts are set after Document.xml, so a caller can supply the parts that commonExtra
    // refers to, such as DocRes.xml or Tpl.xml.
    for (const auto& [name, text] : extraParts) SetPart(parts, name, text);
    std::string error;
    auto pkg = Open(MakeZip(parts), &error);
    EXPECT_TRUE(pkg) << error;
    // Returns null after the failed expectation rather than dereferencing, so the caller's
    // ASSERT_TRUE ends the test.
    if (!pkg) return nullptr;
    // The picture is added to document 0 before the save, and id receives the new unit id.
    // AddMedia returns 0 when it refuses, as RefusedDataChangesNothing shows.
    id = pkg->Doc(0)->AddMedia("Image", "PNG", ".png", TinyPng(), &error);
    EXPECT_GT(id, 20u) << error;
    // Reopen saves and opens the result, so the returned package shows what was written rather
    // than the in-memory edit.
    return Reopen(*pkg);
}

// Collects the local names of element children in document order, skipping text and other node
// types, so tests can check where a new element was placed among its siblings.
std::vector<std::string> ChildNames(pugi::xml_node n) {
    std::vector<std::string> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.emplace_back(ofd::LocalName(c));
    return out;
}

// Returns an empty node when the root part of document 0 cannot be read. ChildNames then yields an
// empty list, so the comparison fails instead of crashing.
pugi::xml_node CommonData(ofd::Package& pkg) {
    std::string error;
    ofd::XmlPart* doc = pkg.Xml(pkg.Doc(0)->RootPath(), &error);
    return doc ? ofd::Child(doc->Root(), "CommonData") : pugi::xml_node();
}

}  // namespace

TEST(OfdBase64, DecodesTheStandardVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zg==", "f"},        {"Zm8=", "fo"},        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
    };
    for (const auto& [text, plain] : cases) {
        ofd::Bytes out;
        std::string error;
        // The limit of 100 is far above every output here, so only the decoding itself is under
        // test.
        EXPECT_TRUE(ofd::DecodeBase64(text, 100, out, &error)) << text << ": " << error;
        EXPECT_EQ(out, BytesOf(plain)) << text;
    }
    ofd::Bytes every;
    // The buffer holds every byte value once, counting down from 255, so each value passes through
    // the encoder and the decoder.
    for (int i = 0; i < 256; ++i) every.push_back(static_cast<uint8_t>(255 - i));
    // The lengths 256, 255 and 254 leave remainders 1, 0 and 2 when divided by 3. The encoded text
    // therefore ends in two '=', no padding and one '=', respectively.
    for (size_t cut : {256u, 255u, 254u}) {
        ofd::Bytes part(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(cut)), out;
        std::string error;
        EXPECT_TRUE(ofd::DecodeBase64(Base64(part), 1000, out, &error)) << error;
        EXPECT_EQ(out, part);
    }
}

TEST(OfdBase64, RefusesWhatIsNotStrictBase64) {
    const char* const cases[] = {
        "",            // nothing to decode
        "Zg",          // unpadded
        "Zg=",         // short padding
        "Zm9vY",       // length not a multiple of 4
        "Z===",        // three padding characters
        "====",        // padding only
        "Zg=a",        // padding in the middle
        "Zg==Zg==",    // data after padding
        "Zh==",        // unused bits set
        "Zm9=",        // unused bits set
        "Zm9v\n",      // whitespace
        "Zm 9v",       // whitespace
        "Zm9-",        // URL-safe alphabet
        "Zm9_",        // URL-safe alphabet
        "Zm\xC3\xA9",  // not ASCII
    };
    for (const char* text : cases) {
        // out starts non-empty, so the check below shows that a refused decode clears the output
        // instead of leaving stale bytes.
        ofd::Bytes out{1, 2, 3};
        std::string error;
        EXPECT_FALSE(ofd::DecodeBase64(text, 100, out, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
    ofd::Bytes out;
    std::string error;
    // The explicit length of 8 keeps the NUL and the three characters after it in the view. A
    // plain char pointer would end the text at the NUL.
    EXPECT_FALSE(ofd::DecodeBase64(std::string_view("Zm9v\0AAA", 8), 100, out, &error)) << "embedded NUL";
}

TEST(OfdBase64, SizeLimitComesFromTheLengthOfTheText) {
    ofd::Bytes out;
    std::string error;
    // "Zm9vYmFy" has 8 characters and no padding, so it decodes to 6 bytes: a limit of 5 must fail
    // and a limit of 6 must pass.
    EXPECT_FALSE(ofd::DecodeBase64("Zm9vYmFy", 5, out, &error));
    EXPECT_NE(error.find("entry size limit"), std::string::npos) << error;
    EXPECT_TRUE(ofd::DecodeBase64("Zm9vYmFy", 6, out, &error));
    // 8 characters, less the two '=', give 4 bytes, which is exactly at the limit.
    EXPECT_TRUE(ofd::DecodeBase64("Zm9vYg==", 4, out, &error)) << "padding does not count";
    // A huge text is refused before any decoding, whatever it holds.
    std::string huge(8u << 20, '!');
    // 8 MiB of '!' would decode to about 6 MiB, above the 1 MiB limit. '!' is not in the alphabet,
    // so getting the size error shows that the length check comes before any character is
    // examined.
    EXPECT_FALSE(ofd::DecodeBase64(huge, 1u << 20, out, &error));
    EXPECT_NE(error.find("entry size limit"), std::string::npos) << error;
}

TEST(OfdMedia, PictureOfANewDocumentSurvivesSaveAndReopen) {
    auto pkg = ofd::Package::Create({});
    ofd::Document& doc = *pkg->Doc(0);
    std::string error;
    // Inserts a 210 by 297 page at index 0 of the new document.
    ASSERT_TRUE(doc.InsertPage(0, 210, 297, &error)) << error;
    // MaxUnitId before the add is the baseline; each AddMedia must return a larger id, so the two
    // pictures get distinct ids that rise in order.
    uint32_t before = doc.MaxUnitId();
    uint32_t id = doc.AddMedia("Image", "PNG", ".png", TinyPng(), &error);
    ASSERT_GT(id, before) << error;
    uint32_t second = doc.AddMedia("Image", "PNG", ".png", TinyPng(), &error);
    ASSERT_GT(second, id) << error;
    // New files go under the document's Res folder and are named after the id; for example, id 7
    // gives Doc_0/Res/image_7.png.
    EXPECT_EQ(doc.Res().media.at(id).file, "Doc_0/Res/image_" + std::to_string(id) + ".png");
    EXPECT_EQ(doc.Res().parts.size(), 1u) << "both pictures in one resource part";

    auto again = Reopen(*pkg);
    ASSERT_TRUE(again);
    ofd::Document& d2 = *again->Doc(0);
    // The saved MaxUnitID must cover the second id, or a later add after reopening could hand out
    // the same id again.
    EXPECT_GE(d2.MaxUnitId(), second);
    for (uint32_t m : {id, second}) {
        auto it = d2.Res().media.find(m);
        ASSERT_NE(it, d2.Res().media.end()) << m;
        EXPECT_EQ(it->second.type, "Image");
        EXPECT_EQ(it->second.format, "PNG");
        ofd::Bytes data;
        ASSERT_TRUE(again->Read(it->second.file, data, &error)) << error;
        EXPECT_EQ(data, TinyPng());
    }
    // A new package has no PublicRes, so the DocumentRes made for the pictures follows PageArea
    // directly.
    EXPECT_EQ(ChildNames(CommonData(*again)),
              (std::vector<std::string>{"MaxUnitID", "PageArea", "DocumentRes"}));
}

TEST(OfdMedia, ExistingDocumentResAndItsBaseLocAreUsed) {
    uint32_t id = 0;
    auto again = WithPicture(
        "<ofd:DocumentRes>DocRes.xml</ofd:DocumentRes><ofd:TemplatePage ID=\"30\" BaseLoc=\"Tpl.xml\"/>",
        {{"Doc_0/Tpl.xml", kTemplate},
         {"Doc_0/DocRes.xml",
          "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" "
          "BaseLoc=\"Media\"><ofd:CompositeGraphicUnits/></ofd:Res>"}},
        id);
    ASSERT_TRUE(again);
    auto it = again->Doc(0)->Res().media.find(id);
    ASSERT_NE(it, again->Doc(0)->Res().media.end());
    // The path joins Doc_0, the resource part's BaseLoc "Media" and the image name, so the
    // existing BaseLoc is used rather than "Res".
    EXPECT_EQ(it->second.file, "Doc_0/Media/image_" + std::to_string(id) + ".png");
    std::string error;
    ofd::XmlPart* res = again->Xml("Doc_0/DocRes.xml", &error);
    ASSERT_TRUE(res) << error;
    // The new MultiMedias element is placed ahead of the CompositeGraphicUnits that was already
    // there, and that element is kept.
    EXPECT_EQ(ChildNames(res->Root()), (std::vector<std::string>{"MultiMedias", "CompositeGraphicUnits"}));
    // MediaFile holds only the file name, relative to the part's BaseLoc.
    EXPECT_EQ(ofd::ChildText(ofd::Child(ofd::Child(res->Root(), "MultiMedias"), "MultiMedia"), "MediaFile"),
              "image_" + std::to_string(id) + ".png");
    // The DocumentRes that already existed is reused, so CommonData still holds a single
    // DocumentRes in its original place.
    EXPECT_EQ(ChildNames(CommonData(*again)), (std::vector<std::string>{"MaxUnitID", "PageArea", "PublicRes",
                                                                        "DocumentRes", "TemplatePage"}));
}

TEST(OfdMedia, NewDocumentResFollowsPublicResAndPrecedesTemplates) {
    uint32_t id = 0;
    auto again =
        WithPicture("<ofd:TemplatePage ID=\"30\" BaseLoc=\"Tpl.xml\"/>", {{"Doc_0/Tpl.xml", kTemplate}}, id);
    ASSERT_TRUE(again);
    // With no DocumentRes given, a new one is inserted between PublicRes and the first
    // TemplatePage.
    EXPECT_EQ(ChildNames(CommonData(*again)), (std::vector<std::string>{"MaxUnitID", "PageArea", "PublicRes",
                                                                        "DocumentRes", "TemplatePage"}));
    ASSERT_TRUE(again->Doc(0)->Res().media.count(id));
    EXPECT_EQ(again->Doc(0)->Res().media.at(id).file, "Doc_0/Res/image_" + std::to_string(id) + ".png");
    // The shared resources (PublicRes) keep their fonts and get no pictures.
    std::string error;
    ofd::XmlPart* pub = again->Xml("Doc_0/PublicRes.xml", &error);
    ASSERT_TRUE(pub) << error;
    EXPECT_EQ(ChildNames(pub->Root()), (std::vector<std::string>{"Fonts"}));
}

TEST(OfdMedia, DamagedResourcePartIsNotRewritten) {
    // The text ends inside an open MultiMedia start tag, so the part does not parse as XML.
    const std::string damaged =
        "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia "
        "ID=\"9\"";
    uint32_t id = 0;
    auto again =
        WithPicture("<ofd:DocumentRes>DocRes.xml</ofd:DocumentRes>", {{"Doc_0/DocRes.xml", damaged}}, id);
    ASSERT_TRUE(again);
    ofd::Bytes kept;
    std::string error;
    ASSERT_TRUE(again->Read("Doc_0/DocRes.xml", kept, &error)) << error;
    // The part that does not parse is saved unchanged, byte for byte.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), damaged);
    // The picture still gets an entry in the media table, even though the damaged part was left as
    // it was.
    ASSERT_TRUE(again->Doc(0)->Res().media.count(id));
}

TEST(OfdMedia, RefusedDataChangesNothing) {
    std::string error;
    auto pkg = Open(MakeZip(SmallPackageParts()), &error);
    ASSERT_TRUE(pkg) << error;
    ofd::Document& doc = *pkg->Doc(0);
    // Empty data is refused: the return value is 0 and error is set.
    EXPECT_EQ(doc.AddMedia("Image", "PNG", ".png", {}, &error), 0u);
    EXPECT_FALSE(error.empty());
    // A refused add leaves the package unmodified, so Changed stays false.
    EXPECT_FALSE(pkg->Changed());

    ofd::Limits small;
    // A limit of 16 bytes, so the 17 bytes below are one byte over.
    small.maxEntrySize = 16;
    auto created = ofd::Package::Create(small);
    std::vector<std::string> names = created->Names();
    uint32_t max = created->Doc(0)->MaxUnitId();
    error.clear();
    EXPECT_EQ(created->Doc(0)->AddMedia("Image", "PNG", ".png", ofd::Bytes(17, 0x89), &error), 0u);
    EXPECT_NE(error.find("entry size limit"), std::string::npos) << error;
    // The names, MaxUnitId and media table were captured before the refused add; comparing them
    // now shows that nothing was partly written.
    EXPECT_EQ(created->Names(), names);
    EXPECT_EQ(created->Doc(0)->MaxUnitId(), max);
    EXPECT_TRUE(created->Doc(0)->Res().media.empty());
    // Exactly 16 bytes is accepted, so the limit is inclusive.
    EXPECT_NE(created->Doc(0)->AddMedia("Image", "PNG", ".png", ofd::Bytes(16, 0x89), &error), 0u)
        << "at the limit";
}
