// What edits do to the links between parts: deleted pages take their destinations along, moved pages
// keep theirs, and pages copied from another document bring their attachments and tags with unique IDs.
#include <functional>
#include <map>

#include "ofd/xml.h"
#include "ofd_test_util.h"

using namespace ofdtest;

namespace {

// A click action whose XYZ destination names the page by ID; it is spliced into the outlines and
// into the link annotation.
std::string GotoPage(uint32_t page) {
    return "<ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"" +
           std::to_string(page) + "\" Left=\"0\" Top=\"0\"/></ofd:Goto></ofd:Action></ofd:Actions>";
}

// Three pages (IDs 2, 10, 11) with outlines, bookmarks, document actions, a link on the first page
// going to the second, an attachment and a custom tag marking objects of the first two pages.
std::vector<std::pair<std::string, std::string>> LinkedParts(const std::string& firstObjectId = "4") {
    auto parts = SmallPackageParts();
    std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    // Outline tree: One leads to ID 2, Two to 10 with child Two.1 leading to 11, and Three to 11.
    std::string outlines = "<ofd:Outlines><ofd:OutlineElem Title=\"One\">" + GotoPage(2) +
                           "</ofd:OutlineElem><ofd:OutlineElem Title=\"Two\" Count=\"1\">" + GotoPage(10) +
                           "<ofd:OutlineElem Title=\"Two.1\">" + GotoPage(11) +
                           "</ofd:OutlineElem></ofd:OutlineElem>" + "<ofd:OutlineElem Title=\"Three\">" +
                           GotoPage(11) + "</ofd:OutlineElem></ofd:Outlines>";
    // Two document actions: one goes through bookmark "second", which leads to ID 10, and one goes
    // straight to ID 2.
    std::string actions =
        "<ofd:Actions><ofd:Action Event=\"DO\"><ofd:Goto><ofd:Bookmark "
        "Name=\"second\"/></ofd:Goto></ofd:Action>"
        "<ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"Fit\" PageID=\"2\"/></ofd:Goto></ofd:Action>"
        "</ofd:Actions>";
    // Bookmark "second" leads to page ID 10 and "third" to 11.
    std::string bookmarks =
        "<ofd:Bookmarks><ofd:Bookmark Name=\"second\"><ofd:Dest Type=\"Fit\" PageID=\"10\"/></ofd:Bookmark>"
        "<ofd:Bookmark Name=\"third\"><ofd:Dest Type=\"Fit\" PageID=\"11\"/></ofd:Bookmark></ofd:Bookmarks>";
    // Page IDs 2, 10 and 11 in that order, stored in parts Page_0 to Page_2.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                        "<ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
                        "<ofd:Page ID=\"11\" BaseLoc=\"Pages/Page_2/Content.xml\"/>",
                        "",
                        outlines + actions + bookmarks +
                            "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
                            "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                            "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"));
    // BaseLoc "Res" makes the relative FontFile resolve to Doc_0/Res/font.ttf.
    SetPart(parts, "Doc_0/PublicRes.xml",
            "<ofd:Res " + ns +
                " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"SimSun\" FamilyName=\"SimSun\">"
                "<ofd:FontFile>font.ttf</ofd:FontFile></ofd:Font></ofd:Fonts></ofd:Res>");
    // Only copying the file matters here, so its bytes need not be a font.
    SetPart(parts, "Doc_0/Res/font.ttf", "not really a font");
    // The first object's ID is a parameter, so a copied source can clash with the target's IDs.
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml",
            PageXml("<ofd:PathObject ID=\"" + firstObjectId +
                    "\" Boundary=\"0 0 5 5\"><ofd:AbbreviatedData>M 0 0 L 5 5</ofd:AbbreviatedData>"
                    "</ofd:PathObject>"));
    // Object 13 on page ID 10 is the one the tag's Buyer refers to.
    SetPart(parts, "Doc_0/Pages/Page_1/Content.xml",
            "<ofd:Page " + ns +
                "><ofd:Content><ofd:Layer ID=\"12\"><ofd:PathObject ID=\"13\" Boundary=\"0 0 5 5\">"
                "<ofd:AbbreviatedData>M 0 0 L 5 "
                "5</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer></ofd:Content>"
                "</ofd:Page>");
    SetPart(parts, "Doc_0/Pages/Page_2/Content.xml",
            "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"14\"/></ofd:Content></ofd:Page>");
    // Only page ID 2 has annotations.
    SetPart(parts, "Doc_0/Annots/Annotations.xml",
            "<ofd:Annotations " + ns +
                "><ofd:Page PageID=\"2\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc>"
                "</ofd:Page></ofd:Annotations>");
    // Link annotation 15 lies on page ID 2 and goes to page ID 10.
    SetPart(parts, "Doc_0/Annots/Page_0/Annotation.xml",
            "<ofd:PageAnnot " + ns +
                "><ofd:Annot ID=\"15\" Type=\"Link\"><ofd:Appearance Boundary=\"0 0 5 5\"/>" + GotoPage(10) +
                "</ofd:Annot></ofd:PageAnnot>");
    SetPart(parts, "Doc_0/Attachs/Attachments.xml",
            "<ofd:Attachments " + ns +
                "><ofd:Attachment ID=\"16\" Name=\"data.xml\" Size=\"0\">"
                "<ofd:FileLoc>data.xml</ofd:FileLoc></ofd:Attachment></ofd:Attachments>");
    SetPart(parts, "Doc_0/Attachs/data.xml", "<eInvoice>42</eInvoice>");
    SetPart(parts, "Doc_0/Tags/CustomTags.xml",
            "<ofd:CustomTags " + ns +
                "><ofd:CustomTag NameSpace=\"urn:test\"><ofd:FileLoc>Tag.xml</ofd:FileLoc>"
                "</ofd:CustomTag></ofd:CustomTags>");
    // The tag marks object firstObjectId on page ID 2 and object 13 on page ID 10, so TagPages of
    // the intact document gives {0, 1}.
    SetPart(parts, "Doc_0/Tags/Tag.xml",
            "<Invoice xmlns:ofd=\"http://www.ofdspec.org/2016\"><InvoiceNo><ofd:ObjectRef PageRef=\"2\">" +
                firstObjectId +
                "</ofd:ObjectRef></InvoiceNo><Buyer><ofd:ObjectRef PageRef=\"10\">13"
                "</ofd:ObjectRef></Buyer></Invoice>");
    return parts;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void; on failure a null pointer is returned.
std::unique_ptr<ofd::Package> Linked(const std::string& firstObjectId = "4") {
    std::string error;
    auto pkg = Open(MakeZip(LinkedParts(firstObjectId)), &error);
    EXPECT_TRUE(pkg) << error;
    return pkg;
}

// Each top-level title, followed in braces by its first child's title when it has children; for
// example "Two{Two.1}". Later children are not shown.
std::vector<std::string> Titles(const std::vector<ofd::OutlineItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) {
        std::string t = i.title;
        if (!i.children.empty()) t += Titles(i.children).empty() ? "" : "{" + Titles(i.children)[0] + "}";
        out.push_back(t);
    }
    return out;
}

// Every Dest, ObjectRef and PageRef of a document, as the page indices they lead to (-1: nowhere).
std::vector<int> TagPages(ofd::Document& doc) {
    // Only the object references of custom tags are walked, depth first, and each page ID is
    // mapped to its current index through PageIndexById.
    std::vector<int> out;
    std::function<void(const ofd::TagNode&)> walk = [&](const ofd::TagNode& n) {
        for (auto [page, object] : n.objectRefs) out.push_back(doc.PageIndexById(page));
        for (const auto& c : n.children) walk(c);
    };
    for (const auto& t : doc.CustomTags()) walk(t.root);
    return out;
}

// Every ID attribute of the package's parts, with how often it occurs.
std::map<std::string, int> IdCounts(ofd::Package& pkg) {
    // Counts the ID attributes of every element in every .xml part. Parts that fail to load are
    // skipped, so uniqueness is checked only across parts that parse.
    std::map<std::string, int> ids;
    std::string error;
    for (const std::string& n : pkg.Names()) {
        if (n.size() < 4 || n.substr(n.size() - 4) != ".xml") continue;
        ofd::XmlPart* part = pkg.Xml(n, &error);
        if (!part) continue;
        std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node x) {
            if (pugi::xml_attribute a = x.attribute("ID")) ++ids[a.value()];
            for (pugi::xml_node c = x.first_child(); c; c = c.next_sibling()) walk(c);
        };
        walk(part->Root());
    }
    return ids;
}

// Locations that begin at the package root ("/..."), which some readers cannot follow.
std::vector<std::string> AbsoluteLocations(ofd::Package& pkg) {
    // Catches leaf elements whose text starts with '/', and BaseLoc attributes that start with
    // '/'.
    std::vector<std::string> out;
    std::string error;
    for (const std::string& n : pkg.Names()) {
        if (n.size() < 4 || n.substr(n.size() - 4) != ".xml") continue;
        ofd::XmlPart* part = pkg.Xml(n, &error);
        if (!part) continue;
        std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node x) {
            if (x.type() == pugi::node_element && ofd::Text(x).rfind('/', 0) == 0 &&
                !x.find_child([](pugi::xml_node k) { return k.type() == pugi::node_element; }))
                out.push_back(n + ": " + ofd::Text(x));
            if (pugi::xml_attribute a = ofd::Attr(x, "BaseLoc"); a && a.value()[0] == '/')
                out.push_back(n + ": " + a.value());
            for (pugi::xml_node c = x.first_child(); c; c = c.next_sibling()) walk(c);
        };
        walk(part->Root());
    }
    return out;
}

}  // namespace

TEST(OfdLinks, DeletingAPageTakesItsDestinationsAlong) {
    auto pkg = Linked();
    ASSERT_EQ(pkg->Doc(0)->PageCount(), 3u);
    // Every link to page ID 10 must go with it, both in memory and after reopening.
    ASSERT_TRUE(pkg->Doc(0)->RemovePage(1));  // page ID 10
    auto again = Reopen(*pkg);
    for (ofd::Document* doc : {pkg->Doc(0), again->Doc(0)}) {
        // "Two" led only to the deleted page: it goes, its child takes its place.
        EXPECT_EQ(Titles(doc->Outlines()), (std::vector<std::string>{"One", "Two.1", "Three"}));
        // "second" led to ID 10 and is dropped; "third" remains.
        auto marks = doc->Bookmarks();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].name, "third");
        // The action through the gone bookmark goes; the one to the first page stays.
        auto actions = doc->DocActions();
        ASSERT_EQ(actions.size(), 1u);
        // The action through "second" is gone, and the one to page ID 2 remains.
        EXPECT_EQ(actions[0].dest.pageId, 2u);
        std::string error;
        // The annotations of page ID 2; the link's goto to ID 10 is emptied.
        auto annots = doc->PageAnnotations(2, &error);
        ASSERT_EQ(annots.size(), 1u) << "the link annotation itself stays";
        EXPECT_TRUE(annots[0].actions.empty());
        // The Buyer reference to ID 10 is dropped; the InvoiceNo reference to ID 2 remains at
        // index 0.
        EXPECT_EQ(TagPages(*doc), std::vector<int>{0});
    }
}

TEST(OfdLinks, MovedPagesKeepTheirDestinations) {
    auto pkg = Linked();
    ofd::Document& doc = *pkg->Doc(0);
    // Moving index 2 to 0 gives IDs 11, 2, 10; swapping 1 and 2 then gives 11, 10, 2.
    ASSERT_TRUE(doc.MovePage(2, 0));
    ASSERT_TRUE(doc.SwapPages(1, 2));
    auto again = Reopen(*pkg);
    ofd::Document& d = *again->Doc(0);
    EXPECT_EQ(Titles(d.Outlines()), (std::vector<std::string>{"One", "Two{Two.1}", "Three"}));
    // Destinations name pages by ID: they follow the pages to their new places.
    auto outline = d.Outlines();
    // "One" leads to ID 2, now at index 2, and "Three" leads to ID 11, now at index 0.
    EXPECT_EQ(d.PageIndexById(outline[0].actions[0].dest.pageId), 2);
    EXPECT_EQ(d.PageIndexById(outline[2].actions[0].dest.pageId), 0);
    EXPECT_EQ(d.Bookmarks().size(), 2u);
    // InvoiceNo on ID 2 is at index 2, and Buyer on ID 10 is at index 1.
    EXPECT_EQ(TagPages(d), (std::vector<int>{2, 1}));
}

TEST(OfdLinks, CopiedPagesBringAttachmentsAndTagsWithUniqueIds) {
    // Sources whose lowest ID is 0 (real files do that) and 4, copied into a document with the same IDs.
    for (std::string firstId : {"0", "4"}) {
        auto target = Linked();
        auto source = Linked(firstId);
        ofd::Document& doc = *target->Doc(0);
        std::string error;
        // Source pages 0 and 2 (IDs 2 and 11) are appended after the target's three pages,
        // becoming indices 3 and 4.
        ASSERT_TRUE(doc.AppendPagesFrom(*source->Doc(0), {0, 2}, &error)) << error;
        auto again = Reopen(*target);
        ofd::Document& d = *again->Doc(0);
        // Every ID in the package occurs once, so all copied IDs were renumbered away from the
        // target's.
        for (const auto& [id, count] : IdCounts(*again))
            EXPECT_EQ(count, 1) << "ID " << id << " first " << firstId;
        EXPECT_EQ(AbsoluteLocations(*again), std::vector<std::string>{});
        ASSERT_EQ(d.PageCount(), 5u);

        auto attachments = d.Attachments();
        ASSERT_EQ(attachments.size(), 2u);
        EXPECT_EQ(attachments[0].name, "data.xml");
        // The copied attachment's name is already taken, so the copy gets "data (2).xml" but keeps
        // the same bytes.
        EXPECT_EQ(attachments[1].name, "data (2).xml");
        ofd::Bytes data;
        ASSERT_TRUE(d.ReadAttachment(attachments[1].id, data, &error)) << error;
        EXPECT_EQ(std::string(data.begin(), data.end()), "<eInvoice>42</eInvoice>");

        // The source's tag keeps its mark on the page taken, moved to the copy's IDs; the mark on the page
        // left behind goes.
        EXPECT_EQ(TagPages(d), (std::vector<int>{0, 1, 3}));
        auto tags = d.CustomTags();
        ASSERT_EQ(tags.size(), 2u);
        uint32_t copiedPage = d.PageId(3);
        ASSERT_EQ(tags[1].root.children.size(), 2u);
        ASSERT_EQ(tags[1].root.children[0].objectRefs.size(), 1u);
        EXPECT_EQ(tags[1].root.children[0].objectRefs[0].first, copiedPage);
        auto page = d.ParsePage(3, &error);
        ASSERT_TRUE(page) << error;
        // The tag reference uses the renumbered ID of the copied path object.
        EXPECT_EQ(page->layers[0].objects[0].id, tags[1].root.children[0].objectRefs[0].second);
    }
}

TEST(OfdLinks, CopiesCanLeaveAttachmentsAndTagsOut) {
    auto source = Linked();
    auto target = ofd::Package::Create({});
    std::string error;
    ofd::Document::CopyOptions none;
    // Both switches are off, so only the page and what it needs are copied.
    none.attachments = none.customTags = false;
    ASSERT_TRUE(target->Doc(0)->AppendPagesFrom(*source->Doc(0), {1}, none, &error)) << error;
    auto again = Reopen(*target);
    EXPECT_TRUE(again->Doc(0)->Attachments().empty());
    EXPECT_TRUE(again->Doc(0)->CustomTags().empty());

    auto all = ofd::Package::Create({});
    // Default options copy page ID 10 together with its attachment and tags.
    ASSERT_TRUE(all->Doc(0)->AppendPagesFrom(*source->Doc(0), {1}, &error)) << error;
    auto kept = Reopen(*all);
    // The source's public resources stay public resources (some readers look for fonts only there),
    // their files named from the part's BaseLoc as producers write them.
    ofd::XmlPart* docXml = kept->Xml(kept->Doc(0)->RootPath(), &error);
    ASSERT_TRUE(docXml) << error;
    // PublicRes is relative to Doc_0.
    std::string publicRes = ofd::ChildText(ofd::Child(docXml->Root(), "CommonData"), "PublicRes");
    ASSERT_FALSE(publicRes.empty());
    ofd::XmlPart* res = kept->Xml("Doc_0/" + publicRes, &error);
    ASSERT_TRUE(res) << error;
    EXPECT_EQ(ofd::AttrText(res->Root(), "BaseLoc"), "Res");
    // The font file path is built from the resource part's BaseLoc.
    EXPECT_EQ(kept->Doc(0)->Res().fonts.begin()->second.file.rfind("Doc_0/Res/", 0), 0u);
    EXPECT_EQ(kept->Doc(0)->Attachments().size(), 1u);
    // Only Buyer's ref to the copied page stays; InvoiceNo's page was not copied.
    EXPECT_EQ(TagPages(*kept->Doc(0)), std::vector<int>{0});
}

TEST(OfdLinks, MetadataThatXmlCannotHoldIsRefused) {
    auto pkg = Linked();
    ofd::Document& doc = *pkg->Doc(0);
    // Three values the test expects SetMetadata to refuse, for both a standard and a custom key.
    for (std::string bad : {std::string("a\x01"
                                        "b"),
                            std::string("\xff\xfe"), std::string("x\xef\xbf\xbf")}) {
        doc.SetMetadata("Title", bad);
        doc.SetMetadata("Custom", bad);
    }
    // A refused value leaves the old one in place: "Small" for Title, and still nothing for
    // Custom.
    EXPECT_EQ(doc.Metadata("Title"), "Small");
    EXPECT_EQ(doc.Metadata("Custom"), "");
    // Each refusal is reported as a warning rather than failing.
    EXPECT_FALSE(pkg->TakeWarnings().empty());
    EXPECT_EQ(Reopen(*pkg)->Doc(0)->Metadata("Title"), "Small");
}

TEST(OfdLinks, CopiedPagesBringTheOutlinesAndBookmarksThatLeadToThem) {
    auto source = Linked();
    auto target = ofd::Package::Create({});
    std::string error;
    // Pages 1 and 3 (IDs 2 and 11): "Two" led only to the page left behind, its child stays.
    ASSERT_TRUE(target->Doc(0)->AppendPagesFrom(*source->Doc(0), {0, 2}, &error)) << error;
    auto again = Reopen(*target);
    ofd::Document& d = *again->Doc(0);
    // "Two" led only to ID 10, which was not copied, so Two.1 takes its place.
    EXPECT_EQ(Titles(d.Outlines()), (std::vector<std::string>{"One", "Two.1", "Three"}));
    auto outline = d.Outlines();
    EXPECT_EQ(d.PageIndexById(outline[0].actions[0].dest.pageId), 0);
    EXPECT_EQ(d.PageIndexById(outline[2].actions[0].dest.pageId), 1);
    auto marks = d.Bookmarks();
    ASSERT_EQ(marks.size(), 1u);
    // Only "third" survives; it leads to ID 11, now at index 1.
    EXPECT_EQ(d.PageIndexById(marks[0].dest.pageId), 1);
}
