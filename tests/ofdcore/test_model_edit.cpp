// Edits of the package model survive a save and a reopen; saves to files are all-or-nothing.
#include <dirent.h>
#include <sys/stat.h>

#include <functional>

#include "ofd/xml.h"
#include "ofd_test_util.h"

using namespace ofdtest;

namespace {

// Opens the small test package from its zipped parts. A failed open is recorded with the error
// text, and the null pointer is still returned to the caller.
std::unique_ptr<ofd::Package> Small() {
    std::string error;
    auto pkg = Open(MakeZip(SmallPackageParts()), &error);
    EXPECT_TRUE(pkg) << error;
    return pkg;
}

// Returns the entry names of a directory, leaving out "." and "..". If the directory cannot be
// opened, the list is empty.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        closedir(d);
    }
    // Sorting makes the result independent of the order readdir returns names in, so it can be
    // compared with a fixed vector.
    std::sort(out.begin(), out.end());
    return out;
}

// Largest ID attribute in every XML part of the package.
uint32_t LargestId(ofd::Package& pkg) {
    // Starts at 0, so a package whose XML parts carry no readable ID attribute gives 0.
    uint32_t max = 0;
    std::string error;
    for (const std::string& n : pkg.Names()) {
        // Only names ending in ".xml" are scanned. Parts that fail to load are skipped, so the
        // result covers only the XML that could be read.
        if (n.size() < 4 || n.substr(n.size() - 4) != ".xml") continue;
        ofd::XmlPart* part = pkg.Xml(n, &error);
        if (!part) continue;
        // Held in a std::function so the lambda can call itself by reference. It visits the
        // element and then each child, depth first, over the whole tree.
        std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node x) {
            // Only elements whose ID attribute parses as an ID take part in the maximum.
            if (auto id = ofd::AttrId(x, "ID")) max = std::max(max, *id);
            for (pugi::xml_node c = x.first_child(); c; c = c.next_sibling()) walk(c);
        };
        walk(part->Root());
    }
    return max;
}

}  // namespace

TEST(OfdEdit, MetadataSurvivesSaveAndReopen) {
    auto pkg = Small();
    ofd::Document& doc = *pkg->Doc(0);
    // Author is set before Title here, but the saved order checked at the end puts Title first.
    // The element order therefore comes from the standard, not from the order of the calls.
    doc.SetMetadata("Author", "Ada");
    doc.SetMetadata("Title", "Changed");
    doc.SetMetadata("Keywords", "one; two");
    // A key outside the standard set is stored as custom data and must round-trip with its
    // non-ASCII name intact.
    doc.SetMetadata("发票号码", "0042");
    doc.SetMetadata("Gone", "soon");
    // Setting and then removing a key leaves no trace, and removing DocID drops a value the small
    // package brings with it.
    doc.RemoveMetadata("Gone");
    doc.RemoveMetadata("DocID");
    auto again = Reopen(*pkg);
    ofd::Document& d2 = *again->Doc(0);
    EXPECT_EQ(d2.Metadata("Author"), "Ada");
    EXPECT_EQ(d2.Metadata("Title"), "Changed");
    // "one; two" was stored, and "one;two" is read back: the keyword list is split at ";" and
    // rejoined without the space.
    EXPECT_EQ(d2.Metadata("Keywords"), "one;two");
    EXPECT_EQ(d2.Metadata("发票号码"), "0042");
    EXPECT_EQ(d2.Metadata("Gone"), "");
    EXPECT_EQ(d2.Metadata("DocID"), "");
    // The document information keeps the element order of the standard.
    pugi::xml_node info = ofd::Child(ofd::Child(again->OfdPart()->Root(), "DocBody"), "DocInfo");
    // Collects the local names of DocInfo's children. DocID is absent after its removal, and the
    // custom key sits under CustomDatas.
    std::vector<std::string> order;
    for (pugi::xml_node c = info.first_child(); c; c = c.next_sibling())
        order.emplace_back(ofd::LocalName(c));
    EXPECT_EQ(order, (std::vector<std::string>{"Title", "Author", "Keywords", "CustomDatas"}));
}

TEST(OfdEdit, PageEditsSurviveSaveAndReopen) {
    auto pkg = Small();
    ofd::Document& doc = *pkg->Doc(0);
    std::string error;
    uint32_t original = doc.PageId(0);
    ASSERT_TRUE(doc.InsertPage(0, 100, 50, &error)) << error;  // new, original
    ASSERT_TRUE(doc.InsertPage(2, 80, 40, &error)) << error;   // new, original, new2
    // A negative width is refused, and so is a width of 1e12. Both fail without changing the page
    // count of 3 checked next.
    EXPECT_FALSE(doc.InsertPage(0, -1, 5, &error));
    EXPECT_FALSE(doc.InsertPage(0, 1e12, 5, &error));
    ASSERT_EQ(doc.PageCount(), 3u);
    uint32_t first = doc.PageId(0), last = doc.PageId(2);
    // 20 is the small package's MaxUnitID; pages created by InsertPage must take IDs above it.
    EXPECT_GT(first, 20u) << "new IDs stay above MaxUnitID";
    ASSERT_TRUE(doc.SwapPages(0, 2));  // new2, original, new
    ASSERT_TRUE(doc.MovePage(1, 0));   // original, new2, new
    // Moving a page onto its own index is reported as no move.
    EXPECT_FALSE(doc.MovePage(1, 1));
    auto again = Reopen(*pkg);
    ofd::Document& d2 = *again->Doc(0);
    ASSERT_EQ(d2.PageCount(), 3u);
    // The order traced in the comments above, after reopening: original, new2 (last), new (first).
    EXPECT_EQ(d2.PageId(0), original);
    EXPECT_EQ(d2.PageId(1), last);
    EXPECT_EQ(d2.PageId(2), first);
    ofd::Box box;
    // Index 1 now holds new2, which was inserted as 80 by 40, so its box reads back as 0 0 80 40.
    ASSERT_TRUE(d2.PageBox(1, box, &error));
    EXPECT_TRUE(box == (ofd::Box{0, 0, 80, 40}));
    // Removes the original page. After the next reopen, new2 is first and the original page's
    // content part is gone.
    ASSERT_TRUE(d2.RemovePage(0));
    auto third = Reopen(*again);
    ofd::Document& d3 = *third->Doc(0);
    ASSERT_EQ(d3.PageCount(), 2u);
    EXPECT_EQ(d3.PageId(0), last);
    EXPECT_FALSE(third->Has("Doc_0/Pages/Page_0/Content.xml")) << "the removed page's content goes with it";
    // After inserting and removing pages, the stored MaxUnitID must still cover every ID found in
    // the XML parts.
    EXPECT_GE(d3.MaxUnitId(), LargestId(*third));
}

TEST(OfdEdit, AttachmentsSurviveSaveAndReopen) {
    auto pkg = Small();
    ofd::Document& doc = *pkg->Doc(0);
    std::string error;
    ofd::Bytes data{'<', 'x', '/', '>'};
    uint32_t a = doc.AddAttachment("invoice.xml", "xml", data, &error);
    // A name that tries to climb with "../.." and has an empty format must still be stored inside
    // the attachment folder.
    uint32_t b = doc.AddAttachment("../../escape", "", ofd::Bytes{1, 2, 3}, &error);
    // AddAttachment returns 0 on failure, so both IDs must be non-zero.
    ASSERT_TRUE(a && b) << error;
    auto again = Reopen(*pkg);
    ofd::Document& d2 = *again->Doc(0);
    auto list = d2.Attachments();
    ASSERT_EQ(list.size(), 2u);
    // The first attachment added is listed first; the order of addition is kept through the save.
    EXPECT_EQ(list[0].name, "invoice.xml");
    EXPECT_EQ(list[0].format, "xml");
    for (const auto& att : list) {
        // rfind at position 0 is a prefix test: each file lies under Doc_0/Attachs/.
        EXPECT_EQ(att.file.rfind("Doc_0/Attachs/", 0), 0u) << att.file;
        // 14 is the length of "Doc_0/Attachs/". Finding no '/' after it means the file sits
        // directly in that folder, whatever its name held.
        EXPECT_EQ(att.file.find('/', 14), std::string::npos) << "names never add folders: " << att.file;
    }
    ofd::Bytes read;
    ASSERT_TRUE(d2.ReadAttachment(a, read, &error)) << error;
    // The bytes read back equal the four bytes stored.
    EXPECT_EQ(read, data);
    ASSERT_TRUE(d2.RemoveAttachment(b));
    // Removing an attachment a second time fails, since its ID is already gone.
    EXPECT_FALSE(d2.RemoveAttachment(b));
    auto third = Reopen(*again);
    EXPECT_EQ(third->Doc(0)->Attachments().size(), 1u);
    // The removed attachment stays unreadable after another save and reopen.
    EXPECT_FALSE(third->Doc(0)->ReadAttachment(b, read, &error));
}

TEST(OfdEdit, AnnotationsSurviveSaveAndReopen) {
    auto pkg = Small();
    ofd::Document& doc = *pkg->Doc(0);
    uint32_t pageId = doc.PageId(0);
    ofd::XmlPart* part = nullptr;
    // -1 appends the annotation to the page. part receives the XML part the annotation was added
    // to.
    pugi::xml_node a = doc.AddAnnotation(pageId, "Link", -1, &part);
    ASSERT_TRUE(a);
    // The returned node lives in the package's XML, so editing it in place changes what is saved,
    // as the reopened subtype shows.
    ofd::SetAttr(a, "Subtype", "Note");
    // Position 0 puts the Stamp before the Link added first, giving the order Stamp, Link checked
    // below.
    pugi::xml_node b = doc.AddAnnotation(pageId, "Stamp", 0, &part);
    ASSERT_TRUE(b);
    auto again = Reopen(*pkg);
    std::string error;
    auto list = again->Doc(0)->PageAnnotations(pageId, &error);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, "Stamp");
    EXPECT_EQ(list[1].type, "Link");
    EXPECT_EQ(list[1].subtype, "Note");
    // Removes the Stamp by the ID read back from the list; one annotation remains after the next
    // reopen.
    EXPECT_TRUE(again->Doc(0)->RemoveAnnotation(pageId, list[0].id));
    auto third = Reopen(*again);
    EXPECT_EQ(third->Doc(0)->PageAnnotations(pageId, &error).size(), 1u);
}

TEST(OfdEdit, CreatedPackage) {
    // A package created with default options has one document, and that document has no pages.
    auto pkg = ofd::Package::Create({});
    ASSERT_TRUE(pkg);
    auto again = Reopen(*pkg);
    ASSERT_TRUE(again);
    ofd::Document& doc = *again->Doc(0);
    EXPECT_EQ(doc.PageCount(), 0u);
    // The new document's box defaults to 0 0 210 297.
    EXPECT_TRUE(doc.DocumentBox() == (ofd::Box{0, 0, 210, 297}));
    std::string error;
    ASSERT_TRUE(doc.InsertPage(0, 210, 297, &error));
    uint32_t font = doc.EnsureFont("SimSun");
    // EnsureFont returns the existing ID when the same font name is asked for again, rather than
    // adding a second resource.
    EXPECT_EQ(doc.EnsureFont("SimSun"), font);
    auto third = Reopen(*again);
    EXPECT_EQ(third->Doc(0)->PageCount(), 1u);
    EXPECT_EQ(third->Doc(0)->Res().fonts.count(font), 1u);
    // A created package, once given a page and a font, still keeps MaxUnitID at or above every ID
    // it uses.
    EXPECT_GE(third->Doc(0)->MaxUnitId(), LargestId(*third));
}

TEST(OfdEdit, AppendPagesKeepsContentAndResources) {
    auto target = ofd::Package::Create({});
    auto source = Small();
    std::string error;
    // Appends the source's page 0 twice. Each copy must get its own page ID in the target.
    ASSERT_TRUE(target->Doc(0)->AppendPagesFrom(*source->Doc(0), {0, 0}, &error)) << error;
    auto again = Reopen(*target);
    ofd::Document& doc = *again->Doc(0);
    ASSERT_EQ(doc.PageCount(), 2u);
    EXPECT_NE(doc.PageId(0), doc.PageId(1));
    auto pc = doc.ParsePage(1, &error);
    ASSERT_TRUE(pc) << error;
    auto kinds = CountKinds(*pc);
    // The copy holds what the small package's page holds: one text object and one path object.
    EXPECT_EQ(kinds[ofd::ObjKind::Text], 1u);
    EXPECT_EQ(kinds[ofd::ObjKind::Path], 1u);
    uint32_t font = pc->layers[0].objects[0].font;
    // The text object's font ID differs from the source's. It must resolve in the target's
    // resources to the same font name.
    ASSERT_EQ(doc.Res().fonts.count(font), 1u) << "the font resource came along, renumbered";
    EXPECT_EQ(doc.Res().fonts.at(font).name, "SimSun");
    EXPECT_GE(doc.MaxUnitId(), LargestId(*again));
    // Page index 7 does not exist in the one-page source, so the append fails.
    EXPECT_FALSE(target->Doc(0)->AppendPagesFrom(*source->Doc(0), {7}, &error));
}

// Two documents that both have public and document resources (and a page with resources of its own)
// merge into one set of each: readers that open only the first reference of a kind find every resource.
TEST(OfdEdit, AppendPagesJoinsResourcesOfEachKind) {
    auto parts = SmallPackageParts();
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    // Document.xml gets a DocumentRes reference on top of the package's public resources, so the
    // source has two resource parts of different kinds.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>",
                        "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"));
    // A public font, 5, whose file lies under the part's BaseLoc "Res".
    SetPart(parts, "Doc_0/PublicRes.xml",
            "<ofd:Res " + ns +
                " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"SimSun\">"
                "<ofd:FontFile>font5.ttf</ofd:FontFile></ofd:Font></ofd:Fonts></ofd:Res>");
    // The font file's bytes are never parsed here; they are only compared after the copy.
    SetPart(parts, "Doc_0/Res/font5.ttf", "not really a font");
    // A document-level image, 7, stored under the same "Res" folder.
    SetPart(parts, "Doc_0/DocumentRes.xml",
            "<ofd:Res " + ns +
                " BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia ID=\"7\" Type=\"Image\">"
                "<ofd:MediaFile>pic.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>");
    ofd::Bytes png = TinyPng();
    SetPart(parts, "Doc_0/Res/pic.png", std::string(png.begin(), png.end()));
    // A page-level font, 11, with no file. A copied page must not lose it when its resources join
    // the document's.
    SetPart(parts, "Doc_0/Pages/Page_0/PageRes.xml",
            "<ofd:Res " + ns + "><ofd:Fonts><ofd:Font ID=\"11\" FontName=\"KaiTi\"/></ofd:Fonts></ofd:Res>");
    std::string page = PageXml(
        "<ofd:TextObject ID=\"4\" Boundary=\"10 10 100 20\" Font=\"5\" Size=\"5\"><ofd:TextCode X=\"0\" "
        "Y=\"5\">"
        "A</ofd:TextCode></ofd:TextObject><ofd:TextObject ID=\"12\" Boundary=\"10 30 100 20\" Font=\"11\" "
        "Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\">B</ofd:TextCode></ofd:TextObject><ofd:ImageObject ID=\"8\" "
        "Boundary=\"10 60 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"7\"/>");
    // Places the PageRes reference before the Content element of the generated page.
    page.insert(page.find("<ofd:Content>"), "<ofd:PageRes>PageRes.xml</ofd:PageRes>");
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml", page);

    std::string error;
    // Target and source are opened separately from the same bytes, so their IDs collide and the
    // copy must renumber.
    auto target = Open(MakeZip(parts), &error);
    auto source = Open(MakeZip(parts), &error);
    ASSERT_TRUE(target && source) << error;
    ASSERT_TRUE(target->Doc(0)->AppendPagesFrom(*source->Doc(0), {0}, &error)) << error;
    auto again = Reopen(*target);
    ofd::Document& doc = *again->Doc(0);
    ofd::XmlPart* docXml = again->Xml("Doc_0/Document.xml", &error);
    ASSERT_TRUE(docXml) << error;
    size_t publicRefs = 0, documentRefs = 0;
    // Counts the resource references in CommonData. The merge must leave exactly one of each kind,
    // not add a second.
    for (pugi::xml_node c = ofd::Child(docXml->Root(), "CommonData").first_child(); c; c = c.next_sibling()) {
        publicRefs += ofd::Is(c, "PublicRes");
        documentRefs += ofd::Is(c, "DocumentRes");
    }
    EXPECT_EQ(publicRefs, 1u);
    EXPECT_EQ(documentRefs, 1u);
    ASSERT_EQ(doc.PageCount(), 2u);
    // Both the original page and the appended copy must resolve every font and image through the
    // document's resources.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto pc = doc.ParsePage(i, &error);
        ASSERT_TRUE(pc) << error;
        std::vector<std::string> fonts;
        for (const auto& o : pc->layers[0].objects) {
            if (o.kind == ofd::ObjKind::Text) {
                ASSERT_EQ(doc.Res().fonts.count(o.font), 1u) << o.font;
                fonts.push_back(doc.Res().fonts.at(o.font).name);
            }
            if (o.kind == ofd::ObjKind::Image) {
                ASSERT_EQ(doc.Res().media.count(o.resourceId), 1u);
                ofd::Bytes data;
                ASSERT_TRUE(again->Read(doc.Res().media.at(o.resourceId).file, data, &error)) << error;
                EXPECT_EQ(data, png);
            }
        }
        // SimSun comes from the public resources and KaiTi from the page's own; both names must
        // resolve on each page.
        EXPECT_EQ(fonts, (std::vector<std::string>{"SimSun", "KaiTi"}));
    }
    // The copied font keeps its file, under a location relative to the part it joined.
    auto copied = doc.ParsePage(1, &error);
    ASSERT_TRUE(copied) << error;
    ofd::Bytes fontData;
    // The first object of the copied page is the text using SimSun. Its file must be readable at
    // the path rewritten for the target.
    EXPECT_TRUE(again->Read(doc.Res().fonts.at(copied->layers[0].objects[0].font).file, fontData, &error))
        << error;
    EXPECT_EQ(std::string(fontData.begin(), fontData.end()), "not really a font");
    EXPECT_GE(doc.MaxUnitId(), LargestId(*again));
}

TEST(OfdEdit, AppendPagesOfSamples) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const char* file : {"999.ofd", "y.ofd", "ano.ofd", "不规范资源路径.ofd", "path_unstd.ofd"}) {
        SCOPED_TRACE(file);
        std::string error;
        auto source = Open(ReadSample(file), &error);
        ASSERT_TRUE(source) << error;
        ofd::Document& src = *source->Doc(0);
        std::vector<size_t> pages;
        // Takes every other page, 0, 2, 4 and so on; a three-page sample gives {0, 2}.
        for (size_t i = 0; i < src.PageCount(); i += 2) pages.push_back(i);
        auto target = ofd::Package::Create({});
        ASSERT_TRUE(target->Doc(0)->AppendPagesFrom(src, pages, &error)) << error;
        auto again = Reopen(*target);
        ofd::Document& doc = *again->Doc(0);
        ASSERT_EQ(doc.PageCount(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            auto a = src.ParsePage(pages[i], &error);
            auto b = doc.ParsePage(i, &error);
            ASSERT_TRUE(a && b) << error;
            // Each copied page must match its source in page area, in the count of objects of each
            // kind and in the number of annotations.
            EXPECT_TRUE(a->area == b->area);
            EXPECT_EQ(CountKinds(*a), CountKinds(*b));
            EXPECT_EQ(src.PageAnnotations(src.PageId(pages[i]), &error).size(),
                      doc.PageAnnotations(doc.PageId(i), &error).size());
            // Every resource an object names exists in the new package, with its file.
            for (const auto& l : b->layers)
                for (const auto& o : l.objects) {
                    // Fonts missing from the resources are skipped. An empty file name means the
                    // font has no file to check.
                    if (o.kind == ofd::ObjKind::Text && doc.Res().fonts.count(o.font)) {
                        const std::string& f = doc.Res().fonts.at(o.font).file;
                        if (!f.empty()) {
                            EXPECT_TRUE(again->Has(f)) << f;
                        }
                    }
                    // A resource ID of 0 means the image names no resource.
                    if (o.kind == ofd::ObjKind::Image && o.resourceId) {
                        ASSERT_EQ(doc.Res().media.count(o.resourceId), 1u);
                        EXPECT_TRUE(again->Has(doc.Res().media.at(o.resourceId).file));
                    }
                }
        }
    }
}

TEST(OfdEdit, SaveToFileIsAllOrNothing) {
    std::string dir = TempDir();
    std::string path = dir + "/out.ofd";
    auto pkg = Small();
    std::string error;
    ASSERT_TRUE(pkg->SaveToFile(path, &error)) << error;
    // Only the target file exists after a save, so any temporary file used for it has been
    // removed.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"out.ofd"}) << "no temporary file is left behind";

    // Saving over the file the package was opened from.
    ofd::Bytes data;
    // Reads the saved file back, allowing up to 1 << 30 bytes.
    ASSERT_TRUE(ofd::ReadFile(path, 1 << 30, data, &error));
    auto fromFile = Open(data, &error);
    ASSERT_TRUE(fromFile);
    fromFile->Doc(0)->SetMetadata("Title", "Over itself");
    // Saves over the very file the package's bytes were read from. The new title must be what a
    // fresh read finds.
    ASSERT_TRUE(fromFile->SaveToFile(path, &error)) << error;
    ASSERT_TRUE(ofd::ReadFile(path, 1 << 30, data, &error));
    auto reread = Open(data, &error);
    ASSERT_TRUE(reread) << error;
    EXPECT_EQ(reread->Doc(0)->Metadata("Title"), "Over itself");

    // A save that cannot be made leaves the target as it was.
    EXPECT_FALSE(pkg->SaveToFile(dir + "/missing/out.ofd", &error));
    EXPECT_FALSE(error.empty());
    // 0500 gives the owner read and execute but no write, so no file can be created in the
    // directory.
    chmod(dir.c_str(), 0500);
    bool writable = access(dir.c_str(), W_OK) == 0;  // root ignores the mode
    if (!writable) {
        // Here the save fails, and the earlier file must still open.
        EXPECT_FALSE(pkg->SaveToFile(path, &error));
        ASSERT_TRUE(ofd::ReadFile(path, 1 << 30, data, &error));
        EXPECT_TRUE(Open(data, &error)) << "the old file is intact";
    }
    // Restores write permission so the directory can be listed and cleaned up. The listing shows
    // no file was left by the failed saves.
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"out.ofd"});
}

TEST(OfdEdit, MaxUnitIdIsRaisedAboveWrongValues) {
    auto parts = SmallPackageParts();
    // MaxUnitID claims 20, but an object uses 500.
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml",
            PageXml("<ofd:PathObject ID=\"500\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 "
                    "1</ofd:AbbreviatedData>"
                    "</ofd:PathObject>"));
    std::string error;
    auto pkg = Open(MakeZip(parts), &error);
    ASSERT_TRUE(pkg);
    // NewId must go above the highest ID actually in use, not the stored MaxUnitID of 20.
    EXPECT_GT(pkg->Doc(0)->NewId(), 500u);
    auto again = Reopen(*pkg);
    // The raised value is written out on save, so the reopened package also reports it above 500.
    EXPECT_GT(again->Doc(0)->MaxUnitId(), 500u);
}
