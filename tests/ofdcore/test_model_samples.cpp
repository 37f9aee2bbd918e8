// The package model against the shared samples: what it reads matches their manifest, every page parses,
// a save round trip keeps the content, and cut-short copies are refused cleanly.
#include <cmath>
#include <set>

#include "ofd_test_util.h"

using namespace ofdtest;

namespace {

// ParseBox yields no value for text that is not a box. Callers dereference the result directly, so
// the manifest boxes must be well formed.
std::optional<ofd::Box> BoxOf(const std::string& text) { return ofd::ParseBox(text); }

// Compares each field with a tolerance of 1e-3, so boxes written as text and boxes read back match
// despite rounding.
bool SameBox(const ofd::Box& a, const ofd::Box& b) {
    return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3 && std::fabs(a.w - b.w) < 1e-3 &&
           std::fabs(a.h - b.h) < 1e-3;
}

// Counts every node of the outline tree: the items at this level plus all of their descendants,
// found by recursion. For example, two top items, one of them with three children, give 2 + 3 = 5.
size_t CountOutline(const std::vector<ofd::OutlineItem>& items) {
    size_t n = items.size();
    for (const auto& i : items) n += CountOutline(i.children);
    return n;
}

// Kinds found anywhere a page draws from: its layers (templates included), composite content and the
// appearances of its annotations.
std::map<ofd::ObjKind, size_t> KindsOfDocument(ofd::Document& doc) {
    // Counts are summed over all pages, so the result tells which kinds occur in the document, not
    // where they occur.
    std::map<ofd::ObjKind, size_t> total;
    std::string error;
    for (size_t i = 0; i < doc.PageCount(); ++i) {
        auto pc = doc.ParsePage(i, &error);
        // A page that fails to parse adds nothing here, but its annotations are still counted.
        if (pc)
            for (auto [k, n] : CountKinds(*pc)) total[k] += n;
        for (const ofd::Annotation& a : doc.PageAnnotations(doc.PageId(i), &error))
            for (const auto& o : a.appearance) {
                // Each appearance object is wrapped in a one-layer page, because CountKinds takes
                // a PageContent.
                ofd::PageContent tmp;
                tmp.layers.emplace_back();
                tmp.layers.back().objects.push_back(o);
                for (auto [k, n] : CountKinds(tmp)) total[k] += n;
            }
    }
    return total;
}

// A snapshot of one page that is compared before and after a save: the page box, object counts by
// kind and the number of annotations.
struct PageFacts {
    ofd::Box box;
    std::map<ofd::ObjKind, size_t> kinds;
    size_t annotations = 0;
};

std::vector<PageFacts> Facts(ofd::Document& doc) {
    std::vector<PageFacts> out;
    std::string error;
    for (size_t i = 0; i < doc.PageCount(); ++i) {
        PageFacts f;
        // These are EXPECT checks, not ASSERT, so a bad page still adds an entry and the before
        // and after vectors stay aligned by page index.
        EXPECT_TRUE(doc.PageBox(i, f.box, &error)) << error;
        auto pc = doc.ParsePage(i, &error);
        EXPECT_TRUE(pc) << "page " << i << ": " << error;
        // kinds stays empty when the page does not parse.
        if (pc) f.kinds = CountKinds(*pc);
        f.annotations = doc.PageAnnotations(doc.PageId(i), &error).size();
        out.push_back(f);
    }
    return out;
}

}  // namespace

TEST(OfdSamples, OpenWithTheFactsOfTheManifest) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        std::string error;
        auto pkg = Open(ReadSample(s.file), &error);
        ASSERT_TRUE(pkg) << error;
        // When the manifest has no "docbodies" entry, one document is expected.
        EXPECT_EQ(pkg->DocumentCount(), s.facts->GetInt("docbodies", 1));
        ofd::Document& doc = *pkg->Doc(0);
        // The default of -1 makes a missing "pages" entry fail against any real count.
        EXPECT_EQ(static_cast<int>(doc.PageCount()), s.facts->GetInt("pages", -1));

        // Page sizes: each page's box, the document's own where the page has none.
        std::string docBox = s.facts->GetString("doc_box", "").str();
        // A document box is expected exactly when the manifest gives a non-empty doc_box.
        EXPECT_EQ(doc.HasDocumentBox(), !docBox.empty());
        if (!docBox.empty()) {
            EXPECT_TRUE(SameBox(doc.DocumentBox(), *BoxOf(docBox)));
        }
        std::vector<ofd::Box> expected;
        // page_boxes maps a box string to the number of pages that have that box, and the key
        // "(doc default)" stands for doc_box. For example, {"0 0 210 297": 3} expands to three
        // expected boxes.
        NQSharedPtr<NQJson> boxes = s.facts->GetMember("page_boxes");
        for (const CCA_String& name : boxes->MemberNames()) {
            ofd::Box b = name.str() == "(doc default)" ? *BoxOf(docBox) : *BoxOf(name.str());
            for (int k = 0; k < boxes->GetInt(name.c_str(), 0); ++k) expected.push_back(b);
        }
        std::vector<ofd::Box> found;
        for (size_t i = 0; i < doc.PageCount(); ++i) {
            ofd::Box b;
            ASSERT_TRUE(doc.PageBox(i, b, &error)) << error;
            found.push_back(b);
        }
        ASSERT_EQ(found.size(), expected.size());
        // The boxes are matched as a multiset: each expected box removes one equal found box. Page
        // order does not matter, but the counts do.
        for (const ofd::Box& e : expected) {
            auto it =
                std::find_if(found.begin(), found.end(), [&](const ofd::Box& b) { return SameBox(b, e); });
            ASSERT_NE(it, found.end()) << "missing page box " << ofd::FormatBox(e);
            found.erase(it);
        }

        // Metadata (sanitised files had producer names replaced in the manifest only).
        if (!s.facts->GetBool("sanitized", false)) {
            NQSharedPtr<NQJson> meta = s.facts->GetMember("metadata");
            // Only the manifest side is trimmed before comparing, so the document's own value must
            // already have no surrounding spaces.
            for (const CCA_String& key : meta->MemberNames())
                EXPECT_EQ(doc.Metadata(key.str()),
                          std::string(ofd::Trim(meta->GetString(key.c_str(), "").str())))
                    << key.str();
            NQSharedPtr<NQJson> custom = s.facts->GetMember("custom_data");
            auto data = doc.CustomData();
            // The counts must be equal, and any key the manifest lacks compares against "<absent>"
            // and fails.
            EXPECT_EQ(data.size(), custom->MemberNames().size());
            for (const auto& [k, v] : data)
                EXPECT_EQ(std::string(ofd::Trim(v)),
                          std::string(ofd::Trim(custom->GetString(k.c_str(), "<absent>").str())))
                    << k;
        }

        EXPECT_EQ(static_cast<int>(doc.Templates().size()), s.facts->GetInt("templates", -1));
        EXPECT_EQ(static_cast<int>(CountOutline(doc.Outlines())), s.facts->GetInt("outline_items", -1));
        EXPECT_EQ(!doc.CustomTags().empty(), s.facts->GetBool("has_custom_tags", false));

        // Attachments are compared as sets of file names, so order and duplicate names do not
        // count.
        std::set<std::string> attachmentFiles;
        for (const ofd::Attachment& a : doc.Attachments()) attachmentFiles.insert(a.file);
        std::set<std::string> expectedFiles;
        NQSharedPtr<NQJson> atts = s.facts->GetMember("attachments");
        for (int i = 0; i < atts->Size(); ++i) expectedFiles.insert(atts->GetStringAt(i, "").str());
        EXPECT_EQ(attachmentFiles, expectedFiles);
        for (const ofd::Attachment& a : doc.Attachments()) {
            ofd::Bytes bytes;
            EXPECT_TRUE(doc.ReadAttachment(a.id, bytes, &error)) << error;
            EXPECT_FALSE(bytes.empty());
        }

        bool anyAnnotation = false;
        for (size_t i = 0; i < doc.PageCount(); ++i)
            anyAnnotation |= !doc.PageAnnotations(doc.PageId(i), &error).empty();
        EXPECT_EQ(anyAnnotation, s.facts->GetBool("has_annotations", false));

        NQSharedPtr<NQJson> elements = s.facts->GetMember("elements");
        size_t stamps = 0;
        // Stamps are summed over all signatures and compared with the manifest's StampAnnot count.
        for (const ofd::Signature& sig : doc.Signatures()) stamps += sig.stamps.size();
        EXPECT_EQ(static_cast<int>(stamps), elements->GetInt("StampAnnot", 0));

        // Object presence: every kind the manifest counts is found.
        auto kinds = KindsOfDocument(doc);
        std::string tplError;
        // Template counts are added to the page totals. Only presence is compared below, so
        // counting an object twice cannot change the result.
        for (const ofd::TemplateRef& t : doc.Templates())
            if (auto pc = doc.ParseTemplate(t.id, &tplError))
                for (auto [k, n] : CountKinds(*pc)) kinds[k] += n;
        const std::pair<const char*, ofd::ObjKind> table[] = {{"TextObject", ofd::ObjKind::Text},
                                                              {"PathObject", ofd::ObjKind::Path},
                                                              {"ImageObject", ofd::ObjKind::Image},
                                                              {"CompositeObject", ofd::ObjKind::Composite}};
        // Checks presence only: a kind counted in the manifest must be found, and a kind the
        // manifest lacks must not be found.
        for (const auto& [name, kind] : table)
            EXPECT_EQ(elements->GetInt(name, 0) > 0, kinds[kind] > 0) << name;
    }
}

TEST(OfdSamples, EveryPageParses) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        std::string error;
        auto pkg = Open(ReadSample(s.file), &error);
        ASSERT_TRUE(pkg) << error;
        ofd::Document& doc = *pkg->Doc(0);
        for (size_t i = 0; i < doc.PageCount(); ++i) {
            auto pc = doc.ParsePage(i, &error);
            ASSERT_TRUE(pc) << "page " << i << ": " << error;
            // Each page that parses must have a non-empty area.
            EXPECT_FALSE(pc->area.Empty());
            // objectCount and CountTop must agree on whether the page has any objects at all.
            EXPECT_EQ(pc->objectCount > 0, CountTop(*pc) > 0);
        }
    }
}

TEST(OfdSamples, SaveRoundTripKeepsTheContent) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        std::string error;
        auto pkg = Open(ReadSample(s.file), &error);
        ASSERT_TRUE(pkg) << error;
        ofd::Document& doc = *pkg->Doc(0);
        // The facts are taken before Save, so any difference found afterwards comes from the save
        // and reopen.
        auto before = Facts(doc);
        ofd::Bytes saved;
        ASSERT_TRUE(pkg->Save(saved, &error)) << error;
        auto again = Open(saved, &error);
        ASSERT_TRUE(again) << error;
        ofd::Document& doc2 = *again->Doc(0);
        auto after = Facts(doc2);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_TRUE(SameBox(before[i].box, after[i].box)) << "page " << i;
            EXPECT_EQ(before[i].kinds, after[i].kinds) << "page " << i;
            EXPECT_EQ(before[i].annotations, after[i].annotations) << "page " << i;
        }
        EXPECT_EQ(doc.AllMetadata(), doc2.AllMetadata());
        EXPECT_EQ(doc.CustomData(), doc2.CustomData());
        auto a1 = doc.Attachments(), a2 = doc2.Attachments();
        ASSERT_EQ(a1.size(), a2.size());
        for (size_t i = 0; i < a1.size(); ++i) {
            EXPECT_EQ(a1[i].name, a2[i].name);
            ofd::Bytes b1, b2;
            EXPECT_TRUE(doc.ReadAttachment(a1[i].id, b1, &error));
            EXPECT_TRUE(doc2.ReadAttachment(a2[i].id, b2, &error));
            EXPECT_EQ(b1, b2);
        }
        EXPECT_EQ(doc.Signatures().size(), doc2.Signatures().size());
        EXPECT_EQ(again->Names().front(), "OFD.xml") << "OFD.xml is written first";
        // Nothing changed: every entry is copied through byte for byte.
        for (const std::string& name : pkg->Names()) {
            ofd::Bytes x, y;
            std::string e1, e2;
            bool r1 = pkg->Read(name, x, &e1), r2 = again->Read(name, y, &e2);
            EXPECT_EQ(r1, r2) << name;
            EXPECT_TRUE(x == y) << name;
        }
    }
}

TEST(OfdSamples, CutShortCopiesAreRefusedCleanly) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        ofd::Bytes full = ReadSample(s.file);
        const size_t n = full.size();
        // The cuts cover the empty file, one byte, a short prefix, the quarters and points near
        // the end. For n = 1000 they are 0, 1, 30, 250, 500, 750, 800, 977 and 999.
        for (size_t cut :
             {size_t{0}, size_t{1}, size_t{30}, n / 4, n / 2, n * 3 / 4, n - 200, n - 23, n - 1}) {
            // For a small n, n - 200 wraps around to a huge size_t, and the fixed cuts can reach
            // n; such cuts are skipped.
            if (cut >= n) continue;
            ofd::Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            std::string error;
            auto pkg = Open(part, &error);
            if (!pkg) {
                // A refused copy must come with a message.
                EXPECT_FALSE(error.empty()) << "cut " << cut;
                continue;
            }
            // Whatever opens must parse (or refuse) every page without harm.
            ofd::Document& doc = *pkg->Doc(0);
            // The results are ignored; the test only requires that each page either parses or
            // reports an error.
            for (size_t i = 0; i < doc.PageCount(); ++i) doc.ParsePage(i, &error);
        }
    }
}
