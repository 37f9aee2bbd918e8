// Large documents: page sizes come without parsing page content, a page's tree lives as long as its view,
// and per-page lookups (annotations) stay right through page edits.
#include <cmath>
#include <functional>
#include <map>

#include "ofd/xml.h"
#include "ofd_test_util.h"

using namespace ofdtest;

namespace {

// Namespace declaration spliced into page and annotation roots that the tests write by hand rather
// than through PageXml, so the ofd: prefix in them resolves.
const std::string kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// Each of the four fields must agree within an absolute 1e-9, so a box read back from text such as
// "0 0 107 57" matches the doubles that expected() builds.
bool SameBox(const ofd::Box& a, const ofd::Box& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.w - b.w) < 1e-9 &&
           std::fabs(a.h - b.h) < 1e-9;
}

// Object IDs run 100, 101, ... 100+n-1; the tree-lifetime test below relies on the first one being
// 100. The bulk lets the tests put long content ahead of or behind the page area.
std::string Text(int n) {
    std::string body;
    for (int k = 0; k < n; ++k)
        body += "<ofd:TextObject ID=\"" + std::to_string(100 + k) +
                "\" Boundary=\"10 10 100 20\" Font=\"5\" Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\" "
                "DeltaX=\"g 4 5\">Hello</ofd:TextCode></ofd:TextObject>";
    return body;
}

// A package of `count` pages whose parts come from `pageXml(i)`, pages listed with IDs 1000 + i.
ofd::Bytes PagesPackage(size_t count, const std::function<std::string(size_t)>& pageXml,
                        const std::string& docTail = "") {
    // Page i's content is stored as Doc_0/Pages/Page_i/Content.xml, which is the BaseLoc written
    // for it in the list, taken inside Doc_0.
    auto parts = SmallPackageParts();
    std::string list;
    for (size_t i = 0; i < count; ++i) {
        list += "<ofd:Page ID=\"" + std::to_string(1000 + i) + "\" BaseLoc=\"Pages/Page_" +
                std::to_string(i) + "/Content.xml\"/>";
        SetPart(parts, "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", pageXml(i));
    }
    // Document.xml is written only after the loop, so its page list holds all `count` entries;
    // docTail goes in as DocumentXml's third argument.
    SetPart(parts, "Doc_0/Document.xml", DocumentXml(list, "", docTail));
    return MakeZip(parts);
}

}  // namespace

// The package is opened once; the box of every page must then come back with no page part parsed.
TEST(OfdLarge, PageSizesOfTwoThousandPagesWithoutParsingAnyPage) {
    // Own areas of many sizes, pages with none (the document's area), prefixes or none, and enough content
    // that the area is all a reader needs from the head of each part.
    auto expected = [](size_t i) -> ofd::Box {
        // Every fifth page (i = 0, 5, 10, ...) has no area of its own, so its size is the 210 x
        // 297 the test expects from the document.
        if (i % 5 == 0) return {0, 0, 210, 297};
        // Other pages get width 100 + i % 97 and height 50 + i % 13; for example, i = 98 gives 101
        // x 57.
        return {0, 0, 100.0 + static_cast<double>(i % 97), 50.0 + static_cast<double>(i % 13)};
    };
    // One block of 60 text objects is shared by all pages, so each part has plenty of content
    // besides its area.
    std::string content = Text(60);
    ofd::Bytes data = PagesPackage(2000, [&](size_t i) {
        // These pages are written without an area, which matches the 210 x 297 in expected().
        if (i % 5 == 0) return PageXml(content);
        ofd::Box b = expected(i);
        // The width and height are written as text, and PageBox must read them back to the same
        // doubles.
        std::string area = "0 0 " + ofd::FormatNumber(b.w) + " " + ofd::FormatNumber(b.h);
        // Pages divisible by 7 but not by 5 (7, 14, 21, ...) use a default namespace with no
        // prefix, an `</Area >` end tag with a space, and no text content; i = 7 gives 107 x 57.
        if (i % 7 == 0)  // no prefix
            return "<Page xmlns=\"http://www.ofdspec.org/2016\"><Area><PhysicalBox>" + area +
                   "</PhysicalBox></Area ><Content><Layer ID=\"3\"/></Content></Page>";
        return PageXml(content, area);
    });
    std::string error;
    auto pkg = Open(data, &error);
    ASSERT_TRUE(pkg) << error;
    ofd::Document& doc = *pkg->Doc(0);
    ASSERT_EQ(doc.PageCount(), 2000u);
    // Parses already done by Open; the size loop must not add any.
    uint64_t parsedAtOpen = pkg->XmlParseCount();
    for (size_t i = 0; i < doc.PageCount(); ++i) {
        ofd::Box box;
        ASSERT_TRUE(doc.PageBox(i, box, &error)) << error;
        EXPECT_TRUE(SameBox(box, expected(i))) << "page " << i;
    }
    // An unchanged count shows that not one of the 2000 page parts was parsed to answer PageBox.
    EXPECT_EQ(pkg->XmlParseCount(), parsedAtOpen) << "page parts were parsed for their sizes";
    // No page part may be left loaded in the package either.
    for (size_t i = 0; i < doc.PageCount(); ++i)
        EXPECT_EQ(pkg->LoadedXml("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml"), nullptr);
}

TEST(OfdLarge, PageSizesFromUnusualHeadsMatchTheWholePart) {
    // Heads that a quick reading could get wrong; each answer must be the one the whole part gives.
    std::string filler = Text(80);  // pushes later elements beyond the head that is read first
    // Each case pairs a label, one page part and the box the whole part gives. An area only inside
    // the content, and an empty area, both fall back to 210 x 297. With two areas the first one
    // wins. The cut-short part is malformed XML, yet PageBox must still answer from its head.
    struct Case {
        const char* what;
        std::string xml;
        ofd::Box box;
    } cases[] = {
        {"area after the content",
         "<ofd:Page " + kNs + "><ofd:Content><ofd:Layer ID=\"3\">" + filler +
             "</ofd:Layer></ofd:Content><ofd:Area><ofd:PhysicalBox>0 0 11 12"
             "</ofd:PhysicalBox></ofd:Area></ofd:Page>",
         {0, 0, 11, 12}},
        {"area end tag in a comment",
         "<ofd:Page " + kNs +
             "><ofd:Area><!-- </ofd:Area> --><ofd:PhysicalBox>0 0 "
             "13 14</ofd:PhysicalBox></ofd:Area><ofd:Content/></ofd:Page>",
         {0, 0, 13, 14}},
        {"nested area first",
         "<ofd:Page " + kNs +
             "><ofd:Area><ofd:X><ofd:Area>1</ofd:Area></ofd:X>"
             "<ofd:PhysicalBox>0 0 15 16</ofd:PhysicalBox></ofd:Area><ofd:Content/></ofd:Page>",
         {0, 0, 15, 16}},
        {"area only inside the content",
         "<ofd:Page " + kNs +
             "><ofd:Content><ofd:Area><ofd:PhysicalBox>0 0 1 1"
             "</ofd:PhysicalBox></ofd:Area>" +
             filler + "</ofd:Content></ofd:Page>",
         {0, 0, 210, 297}},
        {"empty area", "<ofd:Page " + kNs + "><ofd:Area/><ofd:Content/></ofd:Page>", {0, 0, 210, 297}},
        {"two areas",
         "<ofd:Page " + kNs +
             "><ofd:Area><ofd:PhysicalBox>0 0 17 18</ofd:PhysicalBox></ofd:Area>"
             "<ofd:Area><ofd:PhysicalBox>0 0 1 1</ofd:PhysicalBox></ofd:Area></ofd:Page>",
         {0, 0, 17, 18}},
        {"cut short after the area",
         "<ofd:Page " + kNs +
             "><ofd:Area><ofd:PhysicalBox>0 0 19 20</ofd:PhysicalBox>"
             "</ofd:Area><ofd:Content><ofd:Layer",
         {0, 0, 19, 20}},
        {"area far down",
         "<ofd:Page " + kNs + "><ofd:PageRes>" + std::string(6000, ' ') +
             "R.xml</ofd:PageRes><ofd:Area><ofd:PhysicalBox>0 0 21 22</ofd:PhysicalBox></ofd:Area>"
             "</ofd:Page>",
         {0, 0, 21, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A one-page package whose single part is this case's XML.
        ofd::Bytes data = PagesPackage(1, [&](size_t) { return c.xml; });
        std::string error;
        auto pkg = Open(data, &error);
        ASSERT_TRUE(pkg) << error;
        ofd::Box box;
        // This is the quick answer, taken before any tree for the page is loaded.
        ASSERT_TRUE(pkg->Doc(0)->PageBox(0, box, &error)) << error;
        EXPECT_TRUE(SameBox(box, c.box)) << box.w << " x " << box.h;
        // The same answer once the tree is loaded.
        auto pc = pkg->Doc(0)->ParsePage(0, &error);
        // ParsePage can fail, as with the cut-short part; then only the quick answer is checked.
        if (pc) {
            EXPECT_TRUE(SameBox(pc->area, c.box));
        }
    }
    // A part that is not XML at all fails as before.
    ofd::Bytes bad = PagesPackage(1, [](size_t) { return std::string("not xml"); });
    std::string error;
    auto pkg = Open(bad, &error);
    // Open still succeeds because page parts are not read at open time; the bad part only shows up
    // when its size is asked for.
    ASSERT_TRUE(pkg) << error;
    ofd::Box box;
    // The head cannot be read, so PageBox fails and reports the XML error through `error`.
    EXPECT_FALSE(pkg->Doc(0)->PageBox(0, box, &error));
    EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
}

TEST(OfdLarge, PageTreeLivesWithItsViewUnlessChanged) {
    // Three 100 x 100 pages, each with three text objects whose first ID is 100.
    ofd::Bytes data = PagesPackage(3, [](size_t) { return PageXml(Text(3), "0 0 100 100"); });
    std::string error;
    auto pkg = Open(data, &error);
    ASSERT_TRUE(pkg) << error;
    ofd::Document& doc = *pkg->Doc(0);
    // Path of page 0's part, used to ask the package whether that page's tree is loaded.
    const std::string first = "Doc_0/Pages/Page_0/Content.xml";
    {
        auto a = doc.ParsePage(0, &error);
        ASSERT_TRUE(a) << error;
        auto b = doc.ParsePage(0, &error);  // a second view of the same page shares the tree
        ASSERT_TRUE(b);
        // Both views point at the same part object rather than each holding its own tree.
        EXPECT_EQ(a->part, b->part);
        b.reset();
        // View `a` still lives, so dropping `b` must not unload the shared tree.
        ASSERT_NE(pkg->LoadedXml(first), nullptr);
        // The nodes of the remaining view are still good.
        EXPECT_EQ(a->layers.at(0).objects.at(0).node.attribute("ID").as_int(), 100);
        ofd::Box box;
        ASSERT_TRUE(doc.PageBox(0, box, &error));
        // PageBox still gives the 100 read from the part's area while the tree is held.
        EXPECT_EQ(box.w, 100);
    }
    // Both views ended with the scope, so the unchanged tree has been released.
    EXPECT_EQ(pkg->LoadedXml(first), nullptr);

    // A changed page keeps its tree: it holds the only copy of the change.
    {
        auto pc = doc.ParsePage(1, &error);
        ASSERT_TRUE(pc);
        // The edit goes straight into the shared tree: Area/PhysicalBox under the page root.
        pugi::xml_node area = ofd::Child(ofd::Child(pc->part->Root(), "Area"), "PhysicalBox");
        ofd::SetText(area, "0 0 50 60");
        // Touch marks the part as changed; the test expects this to keep the tree loaded after the
        // view is gone.
        doc.Touch(pc->part);
    }
    ofd::Box box;
    ASSERT_TRUE(doc.PageBox(1, box, &error));
    // The view is gone, yet PageBox sees the edit, so the changed tree was kept.
    EXPECT_TRUE(SameBox(box, {0, 0, 50, 60}));
    // Reopening a saved copy shows the change was written out, not only held in memory.
    auto again = Reopen(*pkg);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->Doc(0)->PageBox(1, box, &error));
    EXPECT_TRUE(SameBox(box, {0, 0, 50, 60}));

    // Views that outlive their package release nothing (and do not crash).
    auto late = doc.ParsePage(2, &error);
    ASSERT_TRUE(late);
    // The package is destroyed first, and the view is dropped only afterwards.
    pkg.reset();
    late.reset();
}

TEST(OfdLarge, PagesFindTheirOwnAnnotationsThroughPageEdits) {
    // Forty pages with IDs 1000 to 1039, each with one annotation of its own.
    const size_t n = 40;
    // Annotation files are keyed by page ID while page parts are keyed by index; for example, ID
    // 1003 maps to Page_1003/Annotation.xml, relative to Doc_0/Annots.
    auto annotationsOf = [](uint32_t pageId) { return "Page_" + std::to_string(pageId) + "/Annotation.xml"; };
    std::string entries;
    // The Annotations.xml index maps each PageID to its FileLoc.
    for (size_t i = 0; i < n; ++i)
        entries += "<ofd:Page PageID=\"" + std::to_string(1000 + i) + "\"><ofd:FileLoc>" +
                   annotationsOf(static_cast<uint32_t>(1000 + i)) + "</ofd:FileLoc></ofd:Page>";
    auto parts = SmallPackageParts();
    {
        std::string list;
        for (size_t i = 0; i < n; ++i) {
            list += "<ofd:Page ID=\"" + std::to_string(1000 + i) + "\" BaseLoc=\"Pages/Page_" +
                    std::to_string(i) + "/Content.xml\"/>";
            SetPart(parts, "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", PageXml(Text(1)));
            // Each page's annotation names its page in its remark.
            SetPart(parts, "Doc_0/Annots/" + annotationsOf(static_cast<uint32_t>(1000 + i)),
                    "<ofd:PageAnnot " + kNs + "><ofd:Annot ID=\"" + std::to_string(5000 + i) +
                        "\" Type=\"Link\"><ofd:Remark>" + std::to_string(1000 + i) +
                        "</ofd:Remark></ofd:Annot></ofd:PageAnnot>");
        }
        // Document.xml points at the index, so annotations are found through it.
        SetPart(parts, "Doc_0/Document.xml",
                DocumentXml(list, "", "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"));
        SetPart(parts, "Doc_0/Annots/Annotations.xml",
                "<ofd:Annotations " + kNs + ">" + entries + "</ofd:Annotations>");
    }
    std::string error;
    auto pkg = Open(MakeZip(parts), &error);
    ASSERT_TRUE(pkg) << error;
    ofd::Document& doc = *pkg->Doc(0);

    // Every page has exactly the annotations whose remark names it, plus those added to it here.
    std::map<uint32_t, std::vector<std::string>> added;
    // For every page index, the remarks from PageAnnotations must equal, in order, the page's own
    // remark (its ID, and only for IDs 1000 to 1039) followed by the remarks added to that ID.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        for (size_t i = 0; i < doc.PageCount(); ++i) {
            uint32_t id = doc.PageId(i);
            std::vector<std::string> want;
            // Pages inserted later have IDs outside 1000 to 1039, so they start with no
            // annotations.
            if (id >= 1000 && id < 1000 + n) want.push_back(std::to_string(id));
            for (const std::string& r : added[id]) want.push_back(r);
            std::vector<std::string> got;
            for (const ofd::Annotation& a : doc.PageAnnotations(id, &error)) got.push_back(a.remark);
            EXPECT_EQ(got, want) << "page " << i << " (ID " << id << ")";
        }
    };
    check("opened");
    // Index 3 is removed before index 0, so that index 0 still means ID 1000; after both removals
    // 38 pages remain.
    ASSERT_TRUE(doc.RemovePage(3));
    ASSERT_TRUE(doc.RemovePage(0));
    check("two pages removed");
    // After inserting at 5 and then at 0, index 0 and index 6 are the new pages, and index 10
    // holds ID 1010: 1001, 1002, 1004, ... shifted by the two insertions.
    ASSERT_TRUE(doc.InsertPage(5, 100, 100, &error)) << error;
    ASSERT_TRUE(doc.InsertPage(0, 100, 100, &error)) << error;
    check("two pages inserted");
    uint32_t withAdded = doc.PageId(10);  // an original page: it has two annotations from here on
    for (size_t i : {size_t(0), size_t(6), size_t(10)}) {
        uint32_t id = doc.PageId(i);
        ofd::XmlPart* part = nullptr;
        // `part` receives the part that now holds the new annotation.
        pugi::xml_node a = doc.AddAnnotation(id, "Highlight", -1, &part);
        ASSERT_TRUE(a);
        ofd::SetChildText(a, "Remark", "added to " + std::to_string(id));
        added[id].push_back("added to " + std::to_string(id));
    }
    check("annotations added to new and old pages");
    // Moves and swaps only reorder the pages; annotations are looked up by page ID, so they must
    // follow the pages.
    ASSERT_TRUE(doc.MovePage(1, 20));
    ASSERT_TRUE(doc.SwapPages(2, 30));
    check("pages moved");
    // Index 0 is untouched by the move and the swap, so it is still the new page that received an
    // annotation.
    uint32_t firstNew = doc.PageId(0);
    ASSERT_TRUE(doc.RemovePage(0));
    // Keeps `added` in step with the document; the removed page's ID is no longer expected
    // anywhere.
    added.erase(firstNew);
    check("a page with an added annotation removed");
    auto list = doc.PageAnnotations(withAdded, &error);
    ASSERT_EQ(list.size(), 2u);
    // The last entry is the one added here, so only the page's own annotation should remain.
    ASSERT_TRUE(doc.RemoveAnnotation(withAdded, list.back().id));
    added[withAdded].pop_back();
    check("an annotation removed");

    auto reopened = Reopen(*pkg);
    ASSERT_TRUE(reopened);
    ofd::Document& again = *reopened->Doc(0);
    ASSERT_EQ(again.PageCount(), doc.PageCount());
    // Pages are compared index by index between the edited document and its saved and reopened
    // copy.
    for (size_t i = 0; i < again.PageCount(); ++i) {
        std::vector<std::string> a, b;
        for (const auto& x : doc.PageAnnotations(doc.PageId(i), &error)) a.push_back(x.remark);
        for (const auto& x : again.PageAnnotations(again.PageId(i), &error)) b.push_back(x.remark);
        EXPECT_EQ(a, b) << "page " << i << " after saving";
    }
}

TEST(OfdLarge, UnboundAnnotationViewsLetTheirPartsGoAndFindTheirElementAgain) {
    std::string error;
    auto pkg = Open(AnnotatedPages(300), &error);
    ASSERT_TRUE(pkg) << error;
    ofd::Document& doc = *pkg->Doc(0);
    for (size_t i = 0; i < doc.PageCount(); ++i) {
        // With false as the third argument, the test expects views with no node, no part and no
        // hold, so the annotation parts are not kept loaded.
        auto list = doc.PageAnnotations(doc.PageId(i), &error, false);
        ASSERT_EQ(list.size(), 2u) << error;
        EXPECT_EQ(list[0].remark, std::to_string(i) + " a");
        EXPECT_TRUE(list[0].hasAppearance);
        // hasAppearance says an appearance exists, but its units are left empty until they are
        // asked for.
        EXPECT_TRUE(list[0].appearance.empty()) << "units are built when asked for";
        EXPECT_EQ(list[1].ordinal, 1u);
        // None of the three ways of reaching or holding the XML is set in an unbound view.
        EXPECT_FALSE(list[0].node || list[0].part || list[0].hold);
        EXPECT_EQ(pkg->LoadedXml("Doc_0/Annots/Page_" + std::to_string(i) + "/Annotation.xml"), nullptr);
    }
    // The second of two annotations of one ID is found as the second, edited there, and its part stays
    // loaded while the hold lives and because it changed.
    const uint32_t page = doc.PageId(7), id = 5007;
    // The annotation part of page index 7, watched to see whether it stays loaded.
    const std::string part7 = "Doc_0/Annots/Page_7/Annotation.xml";
    {
        ofd::XmlPart* part = nullptr;
        std::shared_ptr<void> hold;
        // The third argument picks among annotations sharing ID 5007: 0 is the first and 1 the
        // second. `hold` keeps the part alive while it lives.
        pugi::xml_node second = doc.AnnotationNode(page, id, 1, &part, &hold);
        ASSERT_TRUE(second);
        EXPECT_EQ(ofd::ChildText(second, "Remark"), "7 b");
        // Ordinal 2 does not exist and ID 4242 is unknown; both lookups must fail.
        EXPECT_FALSE(doc.AnnotationNode(page, id, 2, &part, &hold)) << "there is no third";
        EXPECT_FALSE(doc.AnnotationNode(page, 4242, 0, &part, &hold));
        ofd::SetChildText(second, "Remark", "7 b edited");
        // Without Touch, the part could be released when `hold` goes, and the edit would be lost.
        doc.Touch(part);
    }
    ASSERT_NE(pkg->LoadedXml(part7), nullptr);
    // Removing the first of the two leaves the edited one, now the first of its ID.
    ASSERT_TRUE(doc.RemoveAnnotation(page, id, 0));
    auto left = doc.PageAnnotations(page, &error, false);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].remark, "7 b edited");
    EXPECT_EQ(left[0].ordinal, 0u);
    auto again = Reopen(*pkg);
    ASSERT_TRUE(again);
    auto saved = again->Doc(0)->PageAnnotations(page, &error);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].remark, "7 b edited");
    // Page index 8 was not edited and still has both of its annotations after saving.
    EXPECT_EQ(again->Doc(0)->PageAnnotations(again->Doc(0)->PageId(8), &error).size(), 2u);
}
