// The document model's log lines: the qualified operation name first, run-time texts as arguments,
// plugin exceptions reported as errors. Also the library's default bodies of IG_Page's hooks.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "errorpath/logging.h"
#include "dom/fake_dom.h"

using namespace fake;

namespace {

// Keeps every line, prefixed with its level letter.
#define ZOD_CAPTURE(Method, prefix)                 \
    void Method(const char* format, ...) override { \
        va_list args;                               \
        va_start(args, format);                     \
        Keep(prefix, format, args);                 \
        va_end(args);                               \
    }

// Collects every line the library logs, formatted and prefixed with its level letter, so a test
// can ask whether one exact line was written.
class CaptureLogger : public INQLogger {
public:
    ZOD_CAPTURE(LogError, "E ")
    ZOD_CAPTURE(LogWarn, "W ")
    ZOD_CAPTURE(LogInfo, "I ")
    ZOD_CAPTURE(LogDebug, "D ")
    bool Has(const std::string& line) {
        // Reads under the same mutex Keep appends under, so a check never walks the vector while a
        // logging call adds to it.
        std::lock_guard<std::mutex> hold(m_mutex);
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    void Keep(const char* level, const char* format, va_list args) {
        char text[1024];
        // vsnprintf cuts a longer line at 1023 characters and always ends the buffer with a null.
        vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> hold(m_mutex);
        lines.push_back(std::string(level) + text);
    }
    std::mutex m_mutex;
};

class Logging : public ::testing::Test {
protected:
    // The global logger is swapped in for each test and the previous one restored afterwards, so
    // capturing never outlives the test.
    void SetUp() override {
        m_previous = NQGetLogger();
        NQSetLogger(&logger);
    }
    void TearDown() override { NQSetLogger(m_previous); }
    CaptureLogger logger;

private:
    INQLogger* m_previous = nullptr;
};

}  // namespace

TEST_F(Logging, OperationLines) {
    {
        // The inner scope ends the fixture before the checks, so the document's and package's
        // destructor lines have been logged by then.
        Fixture f({1, 1, 1});
        f.doc->LoadPage(2);
        f.doc->ClosePage(2);
        f.doc->LoadPageByID(1001);
        f.doc->SetMaxCacheCount(5);
        f.doc->InsertPage(1, 2.5f, 3);
        f.doc->RemovePages(0, -1);
        f.doc->LoadSignature();
        f.package->Document(0, -1);
        f.package->CloseDocument(f.doc);
    }
    // Lines are checked for presence, not order. Floats are logged with six decimals, and
    // IG_Page::ParseContent appears because the inserted page is parsed.
    for (const char* line :
         {"D IG_Package::IG_Package", "D IG_Document::IG_Document",
          "D IG_Package::LoadDocument, docIndex(0), versionIndex(-1)",
          "D IG_Package::Document, docIndex(0), versionIndex(-1)", "D IG_Document::ParseDocument",
          "D IG_Document::ParseDocument, Real", "D IG_Document::LoadPage, index(2)",
          "D IG_Document::ClosePage, index(2)", "D IG_Document::LoadPageByID, pageID(1001)",
          "D IG_Document::SetMaxCacheCount, cacheCount(5)",
          "D IG_Document::InsertPage, index(1), pageSize(2.500000, 3.000000)",
          "D IG_Document::RemovePages, startIndex(0), endIndex(-1)", "D IG_Document::LoadSignature",
          "D IG_Package::CloseDocument, docIndex(0), versionIndex(0)", "D IG_Document::~IG_Document",
          "D IG_Package::~IG_Package", "D IG_Page::ParseContent"}) {
        EXPECT_TRUE(logger.Has(line)) << line;
    }
}

TEST_F(Logging, RunTimeTextIsAnArgumentNotTheFormat) {
    Fixture f({1});
    FakePage* page = f.Load(0);
    // The format specifiers in the subtype come out literally; G_AnnotStamp is logged as its
    // number, 8.
    page->InsertAnnot(G_AnnotStamp, CCA_String("%s%n%d"), -1, false, nullptr);
    EXPECT_TRUE(logger.Has("D IG_Page::InsertAnnot, type(8), subType(%s%n%d), index(-1)"));
    // The unsigned overload looks up by ID and logs id instead of index.
    page->Annot(7u);
    EXPECT_TRUE(logger.Has("D IG_Page::Annot, id(7)"));
}

TEST_F(Logging, PluginExceptionIsLoggedAsAnError) {
    Fixture f({1});
    f.doc->throwOnLoad = true;
    EXPECT_EQ(f.doc->LoadPage(0), nullptr);
    // The error line names the internal _LoadPage step and carries the exception's message.
    EXPECT_TRUE(logger.Has("E IG_Document::_LoadPage, plugin exception: load failed"));
}

// ---- IG_Page's default hooks ----

namespace {
class BarePage : public IG_Page {
public:
    // Has no document and index 4; parsing and annotation loading always succeed, so only the
    // library's default hooks are exercised.
    BarePage() : IG_Page(nullptr, 4) {}
    ~BarePage() override = default;
    IG_PAGE_RESERVED_OVERRIDES
    float Width() override { return 1; }
    float Height() override { return 1; }
    int Rotate() override { return 90; }
    bool IsModified() override { return false; }
    bool IsValid() override { return true; }
    unsigned int PageID() override { return 1; }

protected:
    bool _ParseContent() override { return true; }
    bool _LoadAnnot() override { return true; }
};
}  // namespace

TEST(PageDefaults, HooksWithoutAPlugin) {
    BarePage page;
    EXPECT_EQ(page.PageIndex(), 4);
    EXPECT_EQ(page.Document(), nullptr);
    EXPECT_EQ(page.LayerCount(), 0);
    EXPECT_EQ(page.Layer(0), nullptr);
    EXPECT_EQ(page.InsertLayer(-1), nullptr);
    EXPECT_FALSE(page.RemoveLayer(0));
    EXPECT_EQ(page.AnnotCount(), 0);
    EXPECT_EQ(page.Annot(0), nullptr);
    EXPECT_EQ(page.Annot(1u), nullptr);
    EXPECT_EQ(page.InsertAnnot(nullptr, 0), nullptr);
    EXPECT_EQ(page.InsertAnnot(G_AnnotLink, CCA_String(), 0, false, nullptr), nullptr);
    EXPECT_EQ(page.RemoveAnnot(0, false), nullptr);
    EXPECT_EQ(page.RemoveAnnot(1u, false), nullptr);
    EXPECT_EQ(page.TextPage(nullptr), nullptr);
    EXPECT_TRUE(page.IsParsed());  // TextPage parsed the content
    EXPECT_FALSE(page.FlushToPackage());
    // Without a document the text-page parameters are the defaults.
    NQSharedPtr<NQJson> param = page.TextPageParseParam();
    EXPECT_FALSE(param->GetBool("IsMerge", true));
    EXPECT_TRUE(param->GetBool("IsRightToLeft", false));
    // The filters work on an empty page, signature mask included, with no document to ask.
    CCA_ArrayTemplate<IG_Annot*> annots;
    // With no document to ask, even a mask that includes the signature bit 0x40 finds nothing on
    // an empty page.
    page.AnnotsByPoint(annots, CCA_GPoint(), static_cast<G_AnnotType>(0x7f), CCA_String(), nullptr);
    page.AnnotsByRect(annots, CCA_GRect(), static_cast<G_AnnotType>(0x7f), CCA_String(), nullptr);
    EXPECT_EQ(annots.GetSize(), 0);
    CCA_ArrayTemplate<IG_PageObject*> objects;
    page.PageObjectsByPoint(objects, CCA_GPoint(), static_cast<G_PageObjType>(0x3f), nullptr);
    EXPECT_EQ(objects.GetSize(), 0);
}
