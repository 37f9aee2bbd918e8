// The closed-page cache: every page counts against the bound (pages not parsed yet too), pages
// removed while held live until their last release, and plugin hooks run with no page-table lock
// held, so other threads keep reopening pages while one page loads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "dom/fake_dom.h"

using namespace fake;

TEST(PageCache, UnparsedPagesAreEvictedLikeTheOthers) {
    // Pages whose object count is 0 (never parsed) still take room in the cache.
    Fixture f(std::vector<int>(1000, 0));
    f.doc->SetMaxCacheCount(1);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NE(f.Load(i), nullptr);
        f.doc->ClosePage(i);
    }
    EXPECT_EQ(f.doc->Live().size(), 1u);
    EXPECT_EQ(f.doc->destroyed, 999);
}

TEST(PageCache, ReleaseOfAPageStillInTheDocumentCachesIt) {
    Fixture f({3, 3});
    FakePage* page = f.Load(1);
    f.doc->ReleasePage(page);
    EXPECT_EQ(f.doc->destroyed, 0);
    EXPECT_EQ(f.Load(1), page);
    EXPECT_EQ(f.doc->calls.loadPage, 1);
    f.doc->ReleasePage(page, true);
    EXPECT_EQ(f.doc->destroyed, 1);
    f.doc->ReleasePage(nullptr);
    f.doc->ReleasePage(page);  // gone already: ignored
    EXPECT_EQ(f.doc->doubleDeletes, 0);
}

TEST(PageCache, RemovePagesDetachesEveryHeldPageOfTheRange) {
    Fixture f({1, 1, 1, 1});
    FakePage* held = f.Load(1);
    f.Load(2);
    f.doc->ClosePage(2);  // cached
    EXPECT_TRUE(f.doc->RemovePages(1, 2));
    EXPECT_EQ(f.doc->destroyed, 1);
    EXPECT_EQ(held->PageIndex(), -1);
    // The page that took position 1 is a different one; closing position 1 leaves the held page alone.
    f.doc->ClosePage(1);
    EXPECT_EQ(f.doc->Live().count(held), 1u);
    f.doc->ReleasePage(held);
    EXPECT_EQ(f.doc->destroyed, 2);
}

TEST(PageCache, LoadHookRunsWithoutThePageLock) {
    // While page 0 loads, another thread reopens and closes a cached page and reads the page count.
    // With the page lock held across the hook that thread would wait for ever.
    Fixture f({1, 1, 1});
    FakePage* cached = f.Load(2);
    f.doc->ClosePage(2);
    bool otherFinished = false;
    f.doc->loadHook = [&](int index) {
        if (index != 0) return;
        auto other = std::async(std::launch::async, [&] {
            IG_Page* again = f.doc->LoadPage(2);
            f.doc->ClosePage(2);
            return again == cached && f.doc->PageCount() == 3;
        });
        // A generous limit only so that a regression fails instead of hanging the run.
        if (other.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            otherFinished = other.get();
    };
    ASSERT_NE(f.Load(0), nullptr);
    f.doc->loadHook = nullptr;
    EXPECT_TRUE(otherFinished);
}

TEST(PageCache, APageLoadedTwiceAtOnceIsKeptOnce) {
    // Another thread loads the same page while the hook runs: one object wins, the other is deleted.
    Fixture f({1, 1});
    IG_Page* fromOther = nullptr;
    f.doc->loadHook = [&](int) {
        f.doc->loadHook = nullptr;
        std::thread([&] { fromOther = f.doc->LoadPage(1); }).join();
    };
    IG_Page* mine = f.doc->LoadPage(1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine, fromOther);
    EXPECT_EQ(f.doc->Live().size(), 1u);
    EXPECT_EQ(f.doc->destroyed, 1);
    f.doc->ClosePage(1);
    f.doc->ClosePage(1);
    EXPECT_EQ(f.doc->Live().size(), 1u);  // cached, not leaked or doubly used
}

TEST(PageCache, AnEditDuringALoadMakesTheLoadStartAgain) {
    Fixture f({1, 1, 1});
    f.doc->loadHook = [&](int) {
        f.doc->loadHook = nullptr;
        std::thread([&] { EXPECT_TRUE(f.doc->SwapPage(0, 1)); }).join();
    };
    FakePage* page = f.Load(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageID(), f.doc->order[0]);
    EXPECT_EQ(f.doc->calls.loadPage, 2);
    EXPECT_EQ(f.doc->destroyed, 1);
}

TEST(PageCache, AnIndexOutOfRangeNamesTheRange) {
    Fixture f({1, 1});
    EXPECT_EQ(f.doc->LoadPage(2), nullptr);
    EXPECT_STREQ(IG_FailureReason(), "Page index(2) is out of range (2 pages: 0 to 1)");
    EXPECT_EQ(f.doc->LoadPage(-1), nullptr);
    EXPECT_STREQ(IG_FailureReason(), "Page index(-1) is out of range (2 pages: 0 to 1)");
}

// Every page operation of the document model that takes an index fails on one outside the document with
// the range in the calling thread's failure reason, and changes nothing.
TEST(PageCache, EveryPageOperationNamesTheRangeOfABadIndex) {
    Fixture f({1, 1, 1});
    struct Row {
        const char* what;
        std::function<bool()> call;  // true when the operation failed
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"LoadPage", [&] { return f.doc->LoadPage(3) == nullptr; }, "Page index(3) is out of range (3 pages: 0 to 2)"},
        {"RemovePage", [&] { return !f.doc->RemovePage(5); }, "Page index(5) is out of range (3 pages: 0 to 2)"},
        {"RemovePages start", [&] { return !f.doc->RemovePages(-2, 1); },
         "Page index(-2) is out of range (3 pages: 0 to 2)"},
        {"RemovePages end", [&] { return !f.doc->RemovePages(1, 9); },
         "Page index(9) is out of range (3 pages: 0 to 2), and not before the start index(1)"},
        {"SwapPage first", [&] { return !f.doc->SwapPage(-1, 0); }, "Page index(-1) is out of range (3 pages: 0 to 2)"},
        {"SwapPage second", [&] { return !f.doc->SwapPage(0, 3); }, "Page index(3) is out of range (3 pages: 0 to 2)"},
        {"MovePage from", [&] { return !f.doc->MovePage(7, 0); }, "Page index(7) is out of range (3 pages: 0 to 2)"},
        {"MovePage to", [&] { return !f.doc->MovePage(0, 3); }, "Page index(3) is out of range (3 pages: 0 to 2)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        IG_SetFailureReason("");
        EXPECT_TRUE(r.call());
        EXPECT_STREQ(IG_FailureReason(), r.reason);
        EXPECT_EQ(f.doc->PageCount(), 3);
    }
}
