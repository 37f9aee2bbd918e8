// Page renumbering: after every insert, remove, swap and move, each loaded and each cached page
// reports the position it now has, and reopening that position gives the same page object
// without asking the plugin.

#include <gtest/gtest.h>

#include <string>

#include "dom/fake_dom.h"

using namespace fake;

namespace {

enum class Op { Insert, Remove, RemoveRange, Swap, Move };

struct Edit {
    Op op;
    int a;
    int b;
    bool ok;
};

std::string Describe(const Edit& e) {
    static const char* names[] = {"InsertPage", "RemovePage", "RemovePages", "SwapPage", "MovePage"};
    return std::string(names[static_cast<int>(e.op)]) + "(" + std::to_string(e.a) + ", " +
           std::to_string(e.b) + ")";
}

// Eight pages; 0, 2, 4, 6 stay open, 1, 3, 5, 7 are closed into the cache.
struct Document {
    Fixture f{{1, 1, 1, 1, 1, 1, 1, 1}};
    Document() {
        for (int i = 0; i < 8; ++i) f.Load(i);
        for (int i = 1; i < 8; i += 2) f.doc->ClosePage(i);
    }
};

bool Apply(FakeDocument* doc, const Edit& e) {
    switch (e.op) {
        case Op::Insert:
            return doc->InsertPage(e.a, 10, 10) != nullptr;  // the new page stays open
        case Op::Remove:
            return doc->RemovePage(e.a);
        case Op::RemoveRange:
            return doc->RemovePages(e.a, e.b);
        case Op::Swap:
            return doc->SwapPage(e.a, e.b);
        case Op::Move:
            return doc->MovePage(e.a, e.b);
    }
    return false;
}

// Every page the document still holds, loaded or cached, is where the plugin's model says.
void CheckEveryPage(FakeDocument* doc, const std::string& context) {
    ASSERT_EQ(doc->PageCount(), static_cast<int>(doc->order.size())) << context;
    EXPECT_EQ(doc->doubleDeletes, 0) << context;
    int loadsBefore = doc->calls.loadPage;
    for (FakePage* page : doc->Live()) {
        int expected = doc->PositionOf(page->PageID());
        if (page->PageIndex() == -1) {
            // Removed while held: alive until its holder lets go, and no longer in the document.
            EXPECT_EQ(expected, -1) << context << ": a detached page is still in the document";
            continue;
        }
        ASSERT_GE(expected, 0) << context << ": a removed page is still alive";
        EXPECT_EQ(page->PageIndex(), expected) << context << ": page " << page->PageID();
        // Reopening the position finds this very page (loaded or cached), then the use is given back.
        EXPECT_EQ(doc->LoadPage(expected), page) << context << ": position " << expected;
        doc->ClosePage(expected);
    }
    EXPECT_EQ(doc->calls.loadPage, loadsBefore) << context << ": reopening asked the plugin";
}

const Edit kEdits[] = {
    {Op::Insert, 0, 0, true},       {Op::Insert, 3, 0, true},       {Op::Insert, -1, 0, true},
    {Op::Insert, 99, 0, true},      {Op::Insert, -7, 0, true},      {Op::Insert, 7, 0, true},
    {Op::Remove, 0, 0, true},       {Op::Remove, 7, 0, true},       {Op::Remove, 3, 0, true},
    {Op::Remove, 8, 0, false},      {Op::Remove, -1, 0, false},     {Op::RemoveRange, 1, 2, true},
    {Op::RemoveRange, 0, 0, true},  {Op::RemoveRange, 5, -1, true}, {Op::RemoveRange, 3, 2, false},
    {Op::RemoveRange, 0, 8, false}, {Op::Swap, 0, 3, true},         {Op::Swap, 5, 2, true},
    {Op::Swap, 6, 7, true},         {Op::Swap, 4, 4, false},        {Op::Swap, 0, 8, false},
    {Op::Move, 0, 5, true},         {Op::Move, 5, 0, true},         {Op::Move, 2, 3, true},
    {Op::Move, 3, 2, true},         {Op::Move, 7, 0, true},         {Op::Move, 1, 1, false},
    {Op::Move, 0, 8, false},
};

}  // namespace

TEST(Renumber, EachEditOnAFreshDocument) {
    for (const Edit& e : kEdits) {
        Document d;
        std::string context = Describe(e);
        EXPECT_EQ(Apply(d.f.doc, e), e.ok) << context;
        CheckEveryPage(d.f.doc, context);
    }
}

TEST(Renumber, AllEditsInSequence) {
    Document d;
    int step = 0;
    for (const Edit& e : kEdits) {
        std::string context = "step " + std::to_string(step++) + " " + Describe(e);
        // The page count changes along the way, so whether a row succeeds here is not fixed; the table
        // must stay consistent either way.
        Apply(d.f.doc, e);
        CheckEveryPage(d.f.doc, context);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(Renumber, InsertBeforeACachedPageShiftsIt) {
    Document d;
    FakeDocument* doc = d.f.doc;
    IG_Page* cached = nullptr;
    for (FakePage* page : doc->Live())
        if (page->PageIndex() == 3) cached = page;
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(doc->InsertPage(0, 1, 1), nullptr);
    EXPECT_EQ(doc->LoadPage(4), cached);
    EXPECT_EQ(cached->PageIndex(), 4);
    EXPECT_EQ(doc->calls.loadPage, 8);
}

TEST(Renumber, RemovePagesToTheEnd) {
    Document d;
    FakeDocument* doc = d.f.doc;
    EXPECT_TRUE(doc->RemovePages(2, -1));
    EXPECT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->destroyed, 3);  // the cached 3, 5, 7; the open 2, 4, 6 wait for their holders
    EXPECT_EQ(doc->calls.removePages, 1);
    EXPECT_EQ(doc->calls.removePage, 6);  // the default _RemovePages, last page first
    CheckEveryPage(doc, "RemovePages(2, -1)");
}

TEST(Renumber, RemoveDelaysTheDeleteOfAPageInUseToItsLastRelease) {
    Document d;
    FakeDocument* doc = d.f.doc;
    auto* page = static_cast<FakePage*>(doc->LoadPage(2));  // two uses now
    EXPECT_TRUE(doc->RemovePage(2));
    EXPECT_EQ(doc->destroyed, 0);
    EXPECT_EQ(doc->PageCount(), 7);
    // The holder still has a valid page, outside the document.
    EXPECT_EQ(page->magic, 0x5eedu);
    EXPECT_EQ(page->PageIndex(), -1);
    CheckEveryPage(doc, "RemovePage(2) in use");
    doc->ReleasePage(page);
    EXPECT_EQ(doc->destroyed, 0);
    doc->ReleasePage(page);
    EXPECT_EQ(doc->destroyed, 1);
    EXPECT_EQ(doc->doubleDeletes, 0);
}

TEST(Renumber, ADetachedPageStillHeldIsDeletedWithTheDocument) {
    Fixture f({1, 1});
    f.Load(0);
    EXPECT_TRUE(f.doc->RemovePage(0));
    EXPECT_EQ(f.doc->destroyed, 0);
    f.doc->CloseAllPage();
    EXPECT_EQ(f.doc->destroyed, 1);
    EXPECT_EQ(f.doc->doubleDeletes, 0);
}

TEST(Renumber, RemovingACachedPageTakesItOutOfTheCache) {
    Document d;
    FakeDocument* doc = d.f.doc;
    EXPECT_TRUE(doc->RemovePage(3));
    // The cache held 4 objects; now 3. A bound of 3 evicts nothing.
    doc->SetMaxCacheCount(3);
    EXPECT_EQ(doc->destroyed, 1);
    doc->SetMaxCacheCount(2);
    EXPECT_EQ(doc->destroyed, 2);
}

TEST(Renumber, MovedCachedPageCountsAsClosedLast) {
    Document d;
    FakeDocument* doc = d.f.doc;
    // Cached in order 1, 3, 5, 7; moving page 1 makes it the newest.
    FakePage* first = nullptr;
    for (FakePage* page : doc->Live())
        if (page->PageIndex() == 1) first = page;
    ASSERT_TRUE(doc->MovePage(1, 6));
    doc->SetMaxCacheCount(1);
    EXPECT_EQ(doc->Live().count(first), 1u);
    EXPECT_EQ(first->PageIndex(), 6);
    CheckEveryPage(doc, "after trimming");
}

TEST(Renumber, HooksRunAfterTheTableIsConsistent) {
    Document d;
    FakeDocument* doc = d.f.doc;
    EXPECT_TRUE(doc->SwapPage(1, 2));
    EXPECT_TRUE(doc->MovePage(0, 3));
    EXPECT_EQ(doc->calls.swapPage, 1);
    EXPECT_EQ(doc->calls.movePage, 1);
    CheckEveryPage(doc, "swap and move");
}
