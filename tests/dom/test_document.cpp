// Package table, one-time parse and signature loading, page loading with use counts, the closed-page
// cache and its bound, and the document's default bodies.

#include <gtest/gtest.h>

#include "dom/fake_dom.h"

using namespace fake;

// ---- package ----

TEST(Package, LoadDocumentIsStoredAtItsIndexAndPairsWithClose) {
    // Two LoadDocument calls and one Document lookup each count as a use of the same document, so
    // three CloseDocument calls are needed before it is deleted.
    FakePackage package;
    package.SetDocumentCount(3);
    EXPECT_EQ(package.DocumentCount(), 3);
    // Version -1 asks for the default version; the returned object carries the slot index it was
    // loaded into.
    IG_Document* second = package.LoadDocument(1, -1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->DocumentIndex(), 1);
    EXPECT_EQ(package.calls.loadDocument, 1);
    // A second load of the same document is a second use of the same object.
    EXPECT_EQ(package.LoadDocument(1, -1), second);
    // Document finds an already loaded document without a plugin call, but it still counts as a
    // use just as a load does, so the count is now 3.
    EXPECT_EQ(package.Document(1, -1), second);
    EXPECT_EQ(package.calls.loadDocument, 1);
    EXPECT_EQ(package.DocumentCount(), 3);
    package.CloseDocument(second);
    package.CloseDocument(second);
    // Two closes bring the use count from 3 to 1, so nothing is deleted yet.
    EXPECT_EQ(package.documentsDeleted, 0);
    package.CloseDocument(second);
    EXPECT_EQ(package.documentsDeleted, 1);
    // After the deletion the slot is empty again, but the table keeps its size of 3.
    EXPECT_EQ(package.Document(1, -1), nullptr);
    EXPECT_EQ(package.DocumentCount(), 3);
}

TEST(Package, IndexRules) {
    FakePackage package;
    package.SetDocumentCount(2);
    // With 2 slots, LoadDocument refuses indexes -1 and 3 before any plugin call; only 2, one past
    // the end, is accepted.
    EXPECT_EQ(package.LoadDocument(-1, -1), nullptr);
    EXPECT_EQ(package.LoadDocument(3, -1), nullptr);
    // Document never appends a slot; it only looks one up, so out-of-range indexes just give null.
    EXPECT_EQ(package.Document(-1, -1), nullptr);
    EXPECT_EQ(package.Document(3, -1), nullptr);
    EXPECT_EQ(package.calls.loadDocument, 0);
    // The index one past the end appends a slot.
    IG_Document* appended = package.LoadDocument(2, -1);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(package.DocumentCount(), 3);
    package.CloseDocument(appended);
    // The appended document has a single use, so one close deletes it.
    EXPECT_EQ(package.documentsDeleted, 1);
}

TEST(Package, RefusedLoadMakesNoEntry) {
    FakePackage package;
    package.refuse = true;
    // When the plugin refuses the load, no slot is appended, so the table does not gain an empty
    // entry.
    EXPECT_EQ(package.LoadDocument(0, -1), nullptr);
    EXPECT_EQ(package.DocumentCount(), 0);
}

TEST(Package, ExplicitVersionsAreLoadedSeparatelyAndCloseIndependently) {
    FakePackage package;
    // An explicit version is a separate object kept apart from the slot table, so the count stays
    // 1 while two documents are open.
    IG_Document* current = package.LoadDocument(0, -1);
    IG_Document* older = package.LoadDocument(0, 3);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_NE(current, older);
    EXPECT_EQ(older->VersionIndex(), 3);
    EXPECT_EQ(package.DocumentCount(), 1);
    // Only the default version is found by Document.
    EXPECT_EQ(package.Document(0, -1), current);
    // Asking for version 3 gives null although that version is open; the lookup just before
    // counted as a second use of current.
    EXPECT_EQ(package.Document(0, 3), nullptr);
    package.CloseDocument(current);
    package.CloseDocument(older);
    // Current now has 2 uses and older has 1, so one close of each deletes only older.
    EXPECT_EQ(package.documentsDeleted, 1);
    package.CloseDocument(current);
    // This close ends current's last use.
    EXPECT_EQ(package.documentsDeleted, 2);
}

TEST(Package, DocumentMatchesTheDefaultVersionOnceParsed) {
    FakePackage package;
    package.setup.defaultVersion = 2;
    IG_Document* doc = package.LoadDocument(0, -1);
    ASSERT_NE(doc, nullptr);
    // Loaded with -1, the document reports version -1 until ParseDocument replaces it with the
    // package's default version, 2; Document(0, -1) still finds it afterwards, and no second
    // plugin load happens.
    EXPECT_EQ(doc->VersionIndex(), -1);
    doc->ParseDocument();
    EXPECT_EQ(doc->VersionIndex(), 2);
    EXPECT_EQ(package.Document(0, -1), doc);
    EXPECT_EQ(package.calls.loadDocument, 1);
}

TEST(Package, CloseDocumentFindsARenumberedDocument) {
    FakePackage package;
    package.SetDocumentCount(2);
    auto* doc = static_cast<FakeDocument*>(package.LoadDocument(1, -1));
    // FixDocIndex changes the index the document reports, here from 1 to 0; CloseDocument still
    // finds and deletes it.
    doc->FixDocIndex(-1);
    EXPECT_EQ(doc->DocumentIndex(), 0);
    package.CloseDocument(doc);
    EXPECT_EQ(package.documentsDeleted, 1);
}

TEST(Package, CloseDocumentIgnoresNullAndForeignDocuments) {
    FakePackage package;
    FakePackage other;
    IG_Document* foreign = other.LoadDocument(0, -1);
    package.CloseDocument(nullptr);
    package.CloseDocument(foreign);
    // Closing a null pointer or a document loaded by another package does nothing, and the other
    // package's document is not deleted.
    EXPECT_EQ(other.documentsDeleted, 0);
}

TEST(Package, SetDocumentCountKeepsLoadedDocumentsAndDeletesDroppedOnes) {
    FakePackage package;
    package.SetDocumentCount(3);
    IG_Document* first = package.LoadDocument(0, -1);
    package.LoadDocument(2, -1);
    package.SetDocumentCount(2);
    // Shrinking from 3 slots to 2 deletes the document at index 2 although it was never closed;
    // the document at index 0 is kept and still found.
    EXPECT_EQ(package.documentsDeleted, 1);
    EXPECT_EQ(package.Document(0, -1), first);
}

TEST(Package, CloseAllDocumentDeletesEverythingAndKeepsTheSize) {
    FakePackage package;
    package.SetDocumentCount(2);
    package.LoadDocument(0, -1);
    package.LoadDocument(1, -1);
    package.LoadDocument(1, 5);
    package.CloseAllDocument();
    // Three deletions: the two default-version documents in the slots and the explicit version 5
    // kept apart from them. The table still has 2 slots.
    EXPECT_EQ(package.documentsDeleted, 3);
    EXPECT_EQ(package.DocumentCount(), 2);
}

TEST(Package, AddDocumentMakesNoEntry) {
    FakePackage package;
    // AddDocument goes through the plugin's add call and returns a document that is not put into
    // the table, so Document cannot find it.
    IG_Document* added = package.AddDocument(0, 0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(package.calls.addDocument, 1);
    EXPECT_EQ(package.DocumentCount(), 0);
    EXPECT_EQ(package.Document(0, -1), nullptr);
    // The plugin owns what AddDocument made; the fake's destructor is public for that.
    delete static_cast<FakeDocument*>(added);
}

// ---- one-time results ----

TEST(Document, ParseDocumentRunsOnceAndSizesThePageTable) {
    // One document with three pages of 3 objects each; the package's default version is 4.
    FakePackage package({{3, 3, 3}});
    package.setup.defaultVersion = 4;
    IG_Document* doc = package.LoadDocument(0, -1);
    EXPECT_EQ(doc->PageCount(), 0);
    // Before ParseDocument the page table is empty, so even index 0 is out of range.
    EXPECT_EQ(doc->LoadPage(0), nullptr);
    EXPECT_EQ(doc->VersionIndex(), -1);
    EXPECT_EQ(doc->ParseDocument(), 0);
    EXPECT_EQ(doc->VersionIndex(), 4);
    EXPECT_EQ(doc->PageCount(), 3);
    // The second ParseDocument returns the kept result without calling the plugin; the plugin is
    // asked for the page count only once, during the first parse.
    EXPECT_EQ(doc->ParseDocument(), 0);
    auto* fake = static_cast<FakeDocument*>(doc);
    EXPECT_EQ(fake->calls.parseDocument, 1);
    EXPECT_EQ(fake->calls.pageCount, 1);
}

TEST(Document, ParseFailureIsStickyAndLeavesNoPages) {
    DocumentSetup setup;
    setup.objCounts = {1, 1};
    setup.parseOk = false;
    FakePackage package(setup);
    auto* doc = static_cast<FakeDocument*>(package.LoadDocument(0, -1));
    // The failing parse's code is kept and returned again. Since the parse failed, the page count
    // is never asked for and the page table stays empty.
    EXPECT_EQ(doc->ParseDocument(), 0x200000e);
    EXPECT_EQ(doc->ParseDocument(), 0x200000e);
    EXPECT_EQ(doc->calls.parseDocument, 1);
    EXPECT_EQ(doc->calls.pageCount, 0);
    EXPECT_EQ(doc->PageCount(), 0);
}

TEST(Document, ExplicitVersionIsKeptByParse) {
    FakePackage package;
    package.setup.defaultVersion = 4;
    IG_Document* doc = package.LoadDocument(0, 1);
    doc->ParseDocument();
    // An explicit version 1 survives ParseDocument; only -1 is replaced by the default, 4 here.
    EXPECT_EQ(doc->VersionIndex(), 1);
}

TEST(Document, LoadSignatureRunsOnce) {
    // Both outcomes are kept: SignatureIsLoaded turns true after the first call even on failure,
    // and the second call repeats the code without a plugin call.
    for (bool ok : {true, false}) {
        DocumentSetup setup;
        setup.signatureOk = ok;
        FakePackage package(setup);
        auto* doc = static_cast<FakeDocument*>(package.LoadDocument(0, -1));
        EXPECT_FALSE(doc->SignatureIsLoaded());
        NQErrorCode expected = ok ? 0 : 0x200000d;
        EXPECT_EQ(doc->LoadSignature(), expected);
        EXPECT_TRUE(doc->SignatureIsLoaded());
        EXPECT_EQ(doc->LoadSignature(), expected);
        EXPECT_EQ(doc->calls.loadSignature, 1);
    }
}

// ---- loading and use counts ----

TEST(Pages, LoadTwiceGivesTheSamePageUntilClosedTwice) {
    // Three pages of 5 objects each. The loads and closes below take page 1's use count through 1,
    // 2, 1, 2, 1, 0.
    Fixture f({5, 5, 5});
    IG_Page* page = f.doc->LoadPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageIndex(), 1);
    EXPECT_EQ(f.doc->LoadPage(1), page);
    EXPECT_EQ(f.doc->calls.loadPage, 1);
    f.doc->ClosePage(1);
    EXPECT_EQ(f.doc->LoadPage(1), page);  // still loaded: no plugin call
    EXPECT_EQ(f.doc->calls.loadPage, 1);
    f.doc->ClosePage(1);
    // At use count 0 the page goes into the closed-page cache instead of being destroyed.
    f.doc->ClosePage(1);
    // Now cached: reopening still costs no plugin call and gives the same object.
    EXPECT_EQ(f.doc->LoadPage(1), page);
    EXPECT_EQ(f.doc->calls.loadPage, 1);
    EXPECT_EQ(f.doc->destroyed, 0);
}

TEST(Pages, IndexRules) {
    Fixture f({1, 1});
    // Index -1 and index 2, the page count, are refused before any plugin call.
    EXPECT_EQ(f.doc->LoadPage(-1), nullptr);
    EXPECT_EQ(f.doc->LoadPage(2), nullptr);
    EXPECT_EQ(f.doc->calls.loadPage, 0);
    // ClosePage on an out-of-range index, or on a page never loaded, does nothing and destroys
    // nothing.
    f.doc->ClosePage(-1);
    f.doc->ClosePage(2);
    f.doc->ClosePage(0);  // not loaded
    EXPECT_EQ(f.doc->destroyed, 0);
}

TEST(Pages, FailedLoadMakesNoEntry) {
    Fixture f({1, 1});
    // A null result from the plugin leaves no entry, so the next load calls the plugin again: two
    // calls in all.
    f.doc->nullLoad = true;
    EXPECT_EQ(f.doc->LoadPage(0), nullptr);
    f.doc->nullLoad = false;
    EXPECT_NE(f.doc->LoadPage(0), nullptr);
    EXPECT_EQ(f.doc->calls.loadPage, 2);
}

TEST(Pages, PluginExceptionBecomesNull) {
    Fixture f({1});
    f.doc->throwOnLoad = true;
    // An exception from the plugin's load is caught inside the library and becomes a null result.
    EXPECT_EQ(f.doc->LoadPage(0), nullptr);
}

TEST(Pages, LoadPageByID) {
    Fixture f({1, 1, 1});
    // In this fake, page ID 1002 belongs to the page at index 2; an ID no page has gives null.
    IG_Page* page = f.doc->LoadPageByID(1002);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageIndex(), 2);
    EXPECT_EQ(f.doc->LoadPageByID(42), nullptr);
}

TEST(Pages, DiscardDeletesInsteadOfCaching) {
    Fixture f({1, 1});
    f.Load(0);
    // The second argument discards the page: it is destroyed at once instead of cached, so
    // reloading it needs a second plugin call.
    f.doc->ClosePage(0, true);
    EXPECT_EQ(f.doc->destroyed, 1);
    f.Load(0);
    EXPECT_EQ(f.doc->calls.loadPage, 2);
}

TEST(Pages, DiscardOnAnEarlierUseMarksTheEntry) {
    Fixture f({1, 1});
    f.Load(0);
    f.Load(0);
    // With two uses, the discarding close only lowers the count to 1 and marks the entry. The
    // later plain close then destroys the page instead of caching it.
    f.doc->ClosePage(0, true);
    EXPECT_EQ(f.doc->destroyed, 0);
    f.doc->ClosePage(0, false);
    EXPECT_EQ(f.doc->destroyed, 1);
}

TEST(Pages, ModifiedPageStaysLoadedUntilWritten) {
    Fixture f({1, 1});
    FakePage* page = f.Load(0);
    // A modified page is neither cached nor destroyed at use count 0; it stays in its slot until
    // FlushToPackage writes it.
    page->modified = true;
    f.doc->ClosePage(0);
    EXPECT_EQ(f.doc->destroyed, 0);
    // Still in its slot at use count 0: reopening raises the count again, no plugin call.
    EXPECT_EQ(f.Load(0), page);
    f.doc->ClosePage(0);
    // FlushToPackage writes each modified page, then the document, and clears the page's modified
    // flag.
    EXPECT_TRUE(f.doc->FlushToPackage());
    EXPECT_EQ(f.doc->calls.flushPage, 1);
    EXPECT_EQ(f.doc->calls.flushDocument, 1);
    EXPECT_FALSE(page->modified);
    // Written now: one more close (its count stays at 0) moves it to the cache.
    f.doc->ClosePage(0);
    // A bound of 0 evicts the cached page at once, which shows it was in the cache; one plugin
    // load served the whole test.
    f.doc->SetMaxCacheCount(0);
    EXPECT_EQ(f.doc->destroyed, 1);
    EXPECT_EQ(f.doc->calls.loadPage, 1);
}

TEST(Pages, FlushStopsAtTheFirstFailingPage) {
    Fixture f({1, 1, 1});
    FakePage* a = f.Load(0);
    FakePage* b = f.Load(1);
    FakePage* c = f.Load(2);
    a->modified = b->modified = c->modified = true;
    b->flushOk = false;
    EXPECT_FALSE(f.doc->FlushToPackage());
    // Pages are written in index order: a succeeds and b fails, so c is never tried and the
    // document is not written.
    EXPECT_EQ(f.doc->calls.flushPage, 2);
    EXPECT_EQ(f.doc->calls.flushDocument, 0);
    b->flushOk = true;
    // With every page now writing, the overall result comes from the document's own write, which
    // reports failure.
    f.doc->flushResult = false;
    EXPECT_FALSE(f.doc->FlushToPackage());
    EXPECT_EQ(f.doc->calls.flushDocument, 1);
}

// ---- the cache ----

TEST(Cache, EvictsOldestClosedFirst) {
    // Four pages of 4 objects each against a bound of 8 objects.
    Fixture f({4, 4, 4, 4});
    f.doc->SetMaxCacheCount(8);
    FakePage* pages[4];
    for (int i = 0; i < 4; ++i) pages[i] = f.Load(i);
    // Close 2, 0, 3: the cache holds 8 objects after two; the third evicts page 2.
    f.doc->ClosePage(2);
    f.doc->ClosePage(0);
    EXPECT_EQ(f.doc->destroyed, 0);
    f.doc->ClosePage(3);
    // Cached weight: 4 after page 2, then 8 after page 0, which equals the bound and is kept, then
    // 12 after page 3. That is over the bound, so the oldest closed page, page 2, is destroyed and
    // 8 remain.
    EXPECT_EQ(f.doc->destroyed, 1);
    EXPECT_EQ(f.doc->Live().count(pages[2]), 0u);
    EXPECT_EQ(f.Load(0), pages[0]);
    EXPECT_EQ(f.Load(3), pages[3]);
    // Pages 0 and 3 come back from the cache without a plugin call; page 2 must be loaded again,
    // the fifth call.
    EXPECT_EQ(f.doc->calls.loadPage, 4);
    f.Load(2);
    EXPECT_EQ(f.doc->calls.loadPage, 5);
}

TEST(Cache, ReopenedPageReentersAtTheNewestEnd) {
    // Three pages of 4 objects with bound 8: closing pages 0 and 1 fills the cache to exactly 8.
    Fixture f({4, 4, 4});
    f.doc->SetMaxCacheCount(8);
    FakePage* a = f.Load(0);
    FakePage* b = f.Load(1);
    f.Load(2);
    f.doc->ClosePage(0);
    f.doc->ClosePage(1);
    EXPECT_EQ(f.Load(0), a);  // leaves the cache
    f.doc->ClosePage(0);      // newest again
    f.doc->ClosePage(2);      // evicts the oldest: page 1
    // Reopening page 0 took its 4 out, and its second close put it behind page 1. The overflow to
    // 12 therefore destroys page 1 and keeps page 0.
    EXPECT_EQ(f.doc->Live().count(b), 0u);
    EXPECT_EQ(f.doc->Live().count(a), 1u);
}

TEST(Cache, ZeroBoundCachesNothing) {
    // The middle page weighs 0 objects, yet a bound of 0 destroys it too: no page is cached at
    // all, so all three closes destroy.
    Fixture f({1, 0, 1});
    f.doc->SetMaxCacheCount(0);
    EXPECT_EQ(f.doc->MaxCacheCount(), 0);
    for (int i = 0; i < 3; ++i) {
        f.Load(i);
        f.doc->ClosePage(i);
    }
    EXPECT_EQ(f.doc->destroyed, 3);
}

TEST(Cache, NegativeBoundCountsAsZero) {
    Fixture f({1});
    // A negative bound is stored as 0.
    f.doc->SetMaxCacheCount(-5);
    EXPECT_EQ(f.doc->MaxCacheCount(), 0);
}

TEST(Cache, PageHeavierThanTheBoundIsEvictedAtOnce) {
    // Page 0 weighs 10, above the bound of 5, so closing it destroys it at once; page 1 weighs 2
    // and stays cached.
    Fixture f({10, 2});
    f.doc->SetMaxCacheCount(5);
    f.Load(0);
    f.doc->ClosePage(0);
    EXPECT_EQ(f.doc->destroyed, 1);
    f.Load(1);
    f.doc->ClosePage(1);
    EXPECT_EQ(f.doc->destroyed, 1);
}

TEST(Cache, LoweringTheBoundTrimsOldestFirstAtOnce) {
    // Four pages of 3 objects, closed in the order 3, 1, 0, 2, leave 12 objects cached under the
    // default bound.
    Fixture f({3, 3, 3, 3});
    std::vector<FakePage*> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(f.Load(i));
    for (int i : {3, 1, 0, 2}) f.doc->ClosePage(i);
    EXPECT_EQ(f.doc->destroyed, 0);
    f.doc->SetMaxCacheCount(7);  // 12 objects cached: pages 3 and 1 go
    // Evicting page 3 leaves 9, still over 7; evicting page 1 leaves 6, so trimming stops there.
    EXPECT_EQ(f.doc->destroyed, 2);
    auto live = f.doc->Live();
    EXPECT_EQ(live.count(pages[3]), 0u);
    EXPECT_EQ(live.count(pages[1]), 0u);
    EXPECT_EQ(live.count(pages[0]), 1u);
    EXPECT_EQ(live.count(pages[2]), 1u);
    // A bound of 0 then destroys the two pages still cached, making 4 in all.
    f.doc->SetMaxCacheCount(0);
    EXPECT_EQ(f.doc->destroyed, 4);
}

TEST(Cache, DefaultBoundIsOneHundredThousandObjects) {
    Fixture f({1});
    // The bound is counted in objects, not pages.
    EXPECT_EQ(f.doc->MaxCacheCount(), 100000);
}

TEST(Cache, WeightIsTakenWhenThePageIsCached) {
    // A plugin that changes a closed page's object count must not unbalance the cache's count.
    Fixture f({2, 2});
    // Two pages of 2 objects each against a bound of 4.
    f.doc->SetMaxCacheCount(4);
    FakePage* a = f.Load(0);
    f.doc->ClosePage(0);  // cached, weighs 2
    // The cache keeps the weight 2 recorded when page 0 was closed, so the new count of 100 plays
    // no part.
    a->SetObjCount(100);
    f.Load(1);
    f.doc->ClosePage(1);  // cached, 4 in all
    EXPECT_EQ(f.doc->destroyed, 0);
    EXPECT_EQ(f.Load(0), a);  // leaves with the 2 it brought: page 1's 2 remain
    a->SetObjCount(2);
    f.doc->ClosePage(0);  // 4 again
    EXPECT_EQ(f.doc->destroyed, 0);
    f.doc->SetMaxCacheCount(3);  // the oldest, page 1, goes; 2 remain
    EXPECT_EQ(f.doc->destroyed, 1);
    EXPECT_EQ(f.doc->Live().count(a), 1u);
}

TEST(Cache, CloseAllPageDeletesLoadedAndCachedPages) {
    Fixture f({1, 1, 1});
    f.Load(0);
    f.Load(1);
    f.doc->ClosePage(1);
    f.doc->CloseAllPage();
    // CloseAllPage destroys loaded page 0 and cached page 1 once each; page 2 was never loaded.
    // The page count stays 3.
    EXPECT_EQ(f.doc->destroyed, 2);
    EXPECT_EQ(f.doc->PageCount(), 3);
    EXPECT_EQ(f.doc->doubleDeletes, 0);
}

// ---- editing refused ----

TEST(Edits, CanEditPagesFalseRefusesEveryEdit) {
    // The false second argument makes the document refuse edits. Every edit returns null or false
    // before reaching the plugin, and the open page keeps index 1.
    Fixture f({1, 1, 1}, false);
    IG_Page* page = f.doc->LoadPage(1);
    EXPECT_EQ(f.doc->InsertPage(0, 10, 10), nullptr);
    EXPECT_EQ(f.doc->InsertPage(-1, 10, 10), nullptr);
    EXPECT_FALSE(f.doc->RemovePage(0));
    EXPECT_FALSE(f.doc->RemovePages(0, -1));
    EXPECT_FALSE(f.doc->SwapPage(0, 1));
    EXPECT_FALSE(f.doc->MovePage(0, 2));
    EXPECT_EQ(f.doc->calls.insertPage + f.doc->calls.removePage + f.doc->calls.removePages +
                  f.doc->calls.swapPage + f.doc->calls.movePage,
              0);
    EXPECT_EQ(f.doc->PageCount(), 3);
    EXPECT_EQ(page->PageIndex(), 1);
}

TEST(Edits, InvalidArgumentsAreRefusedWithoutPluginCalls) {
    Fixture f({1, 1, 1});
    // With three pages, each call is refused by its own check without a plugin call. The refused
    // cases are an index of -1 or 3, a range starting at 2 and ending at 1, a negative start, an
    // end of 3, a swap or move onto the same index, and a move from -1 or to 3.
    EXPECT_FALSE(f.doc->RemovePage(-1));
    EXPECT_FALSE(f.doc->RemovePage(3));
    EXPECT_FALSE(f.doc->RemovePages(2, 1));
    EXPECT_FALSE(f.doc->RemovePages(-1, 1));
    EXPECT_FALSE(f.doc->RemovePages(0, 3));
    EXPECT_FALSE(f.doc->SwapPage(1, 1));
    EXPECT_FALSE(f.doc->SwapPage(0, 3));
    EXPECT_FALSE(f.doc->MovePage(1, 1));
    EXPECT_FALSE(f.doc->MovePage(-1, 0));
    EXPECT_FALSE(f.doc->MovePage(0, 3));
    EXPECT_EQ(
        f.doc->calls.removePage + f.doc->calls.removePages + f.doc->calls.swapPage + f.doc->calls.movePage,
        0);
    EXPECT_EQ(f.doc->PageCount(), 3);
}

TEST(Edits, InsertPageParsesTheNewPageAndReturnsItOpen) {
    Fixture f({1, 1});
    f.doc->SetMaxCacheCount(0);
    IG_Page* page = f.doc->InsertPage(-5, 100, 200);  // below -1: append
    ASSERT_NE(page, nullptr);
    // Appended after the two existing pages, the new page gets index 2 and the count becomes 3;
    // its content is parsed once.
    EXPECT_EQ(page->PageIndex(), 2);
    EXPECT_EQ(f.doc->PageCount(), 3);
    EXPECT_TRUE(page->IsParsed());
    EXPECT_EQ(f.doc->calls.parseContent, 1);
    // The inserted page comes back open with one use, so LoadPage returns it and raises the count
    // to 2. With bound 0, the second close destroys it.
    EXPECT_EQ(f.doc->LoadPage(2), page);
    f.doc->ClosePage(2);
    f.doc->ClosePage(2);
    EXPECT_EQ(f.doc->destroyed, 1);
}

TEST(Edits, InsertedPageGetsItsPositionEvenWhenThePluginGivesAnother) {
    Fixture f({1, 1});
    // The fake plugin reports a wrong index for the new page; the library still gives it the
    // inserted position, 1.
    f.doc->newPageWrongIndex = true;
    IG_Page* page = f.doc->InsertPage(1, 1, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageIndex(), 1);
}

// ---- defaults ----

TEST(DocumentDefaults, ReadOnlyAndAuthority) {
    Fixture f({1});
    // IsReadOnly is true while either the initial or the current authority has the read-only bit.
    // Clearing the current one alone is not enough, clearing both gives false, and setting the
    // current one again gives true.
    EXPECT_TRUE(f.doc->IsReadOnly());
    f.doc->SetReadOnly(false);
    EXPECT_EQ(f.doc->authorityCurrent, 0);
    EXPECT_TRUE(f.doc->IsReadOnly());  // the initial authority still has the bit
    f.doc->authorityInit = 0;
    EXPECT_FALSE(f.doc->IsReadOnly());
    f.doc->SetReadOnly(true);
    EXPECT_EQ(f.doc->authorityCurrent, IG_AUTHORITY_READONLY);
    EXPECT_TRUE(f.doc->IsReadOnly());
}

// A document that keeps every default body of the library.
class PlainDocument : public FakeDocument {
public:
    using FakeDocument::FakeDocument;
    // These overrides call IG_Document's own bodies, so the test sees the library's defaults
    // instead of the fake's.
    CCA_String Metadata(const CCA_String& key) const override { return IG_Document::Metadata(key); }
    int AuthorityType(bool current) const override { return IG_Document::AuthorityType(current); }
    void SetAuthorityType(int value, bool current) override { IG_Document::SetAuthorityType(value, current); }
};

TEST(DocumentDefaults, DefaultBodies) {
    FakePackage package;
    // Built directly with an empty setup, the document is never parsed, so its page count is 0.
    PlainDocument doc(&package, 0, 0, {});
    EXPECT_TRUE(doc.IsReadOnly());
    // The default initial and current authority both read 0x4000, which IsReadOnly reports as
    // read-only; SetReadOnly(false) does not change that.
    EXPECT_EQ(doc.InitAuthorityType(), 0x4000);
    EXPECT_EQ(doc.AuthorityType(true), 0x4000);
    doc.SetReadOnly(false);
    EXPECT_TRUE(doc.IsReadOnly());
    EXPECT_EQ(doc.TemplatePageCount(), 0);
    EXPECT_EQ(doc.TemplatePageID(0), 0u);
    EXPECT_TRUE(doc.TemplatePageName(1).IsEmpty());
    EXPECT_TRUE(doc.TemplatePageType(1).IsEmpty());
    EXPECT_FALSE(doc.SetTemplatePageDisplay(1, true));
    EXPECT_FALSE(doc.CreateOutlines());
    EXPECT_EQ(doc.Outlines(), nullptr);
    EXPECT_FALSE(doc.CreateBookmarks());
    EXPECT_EQ(doc.Bookmarks(), nullptr);
    EXPECT_FALSE(doc.AddCustomTag("a", "b", "c", "d"));
    EXPECT_FALSE(doc.RemoveCustomTag(0));
    EXPECT_EQ(doc.CustomTagsCount(), 0);
    EXPECT_EQ(doc.CustomTag(0), nullptr);
    EXPECT_EQ(doc.HighLightRegions(nullptr).GetSize(), 0);
    EXPECT_EQ(doc.Fonts().GetSize(), 0);
    EXPECT_EQ(doc.Actions().GetSize(), 0);
    EXPECT_EQ(doc.Cover(), nullptr);
    CCA_String start, end;
    EXPECT_FALSE(doc.ValidPeriod(start, end));
    EXPECT_FALSE(doc.SetValidPeriod("a", "b"));
    EXPECT_EQ(doc.Copies(), -1);
    G_Preferences preferences;
    EXPECT_FALSE(doc.ViewPreferences(preferences));
    EXPECT_TRUE(doc.Metadata("Creator").IsEmpty());
    EXPECT_FALSE(doc.IsInvoiceEmbedFonts());
    // By default, merging and optimizing are not performed, and both return the same error code.
    EXPECT_EQ(doc.MergeDocument(nullptr, nullptr, nullptr), 0x2000005);
    EXPECT_EQ(doc.OptimizeDocument(nullptr, nullptr), 0x2000005);
    EXPECT_FALSE(doc.CreateByKelvor());
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.Attachments().GetSize(), 0);
    EXPECT_FALSE(doc.ReadAttachment(1, nullptr));
    const uint8_t bytes[] = {1, 2, 3};
    // By default AddAttachment returns 0.
    EXPECT_EQ(doc.AddAttachment("a.txt", "txt", bytes, 3), 0u);
    EXPECT_FALSE(doc.RemoveAttachment(1));
    EXPECT_EQ(doc.SignatureCount(), 0);
}

TEST(DocumentDefaults, CreateByKelvor) {
    struct Case {
        const char* creator;
        const char* producer;
        bool expected;
    };
    // The creator matches when it begins with the method's name word in any letter case: "kelvo"
    // is too short, and "xkelvor" does not begin with it. The producer is matched the same way
    // against its own word. Either field is enough, and two empty fields give false.
    const Case cases[] = {
        {"Kelvor Writer 3", "", true}, {"KELVOR", "", true},
        {"kelvo", "", false},          {"xkelvor", "", false},
        {"", "NQDomSDK 5.1", true},    {"", "nqdomsd", false},
        {"other", "nqdomsdk", true},   {"", "", false},
    };
    Fixture f({1});
    for (const Case& c : cases) {
        f.doc->creator = c.creator;
        f.doc->producer = c.producer;
        EXPECT_EQ(f.doc->CreateByKelvor(), c.expected) << c.creator << " / " << c.producer;
    }
}

TEST(DocumentDefaults, TextPageParseParam) {
    Fixture f({1});
    // With no stored parameter, the document returns the defaults: merge off, right-to-left on.
    NQSharedPtr<NQJson> param = f.doc->TextPageParseParam();
    EXPECT_EQ(NQJsonFactory::BuildJsonString(param.get()),
              CCA_String("{\"IsMerge\":false,\"IsRightToLeft\":true}"));
    f.doc->SetTextPageParseParam(
        NQJsonFactory::ParseJsonString("{\"IsMerge\":true,\"IsRightToLeft\":false}"));
    param = f.doc->TextPageParseParam();
    EXPECT_TRUE(param->GetBool("IsMerge"));
    EXPECT_FALSE(param->GetBool("IsRightToLeft", true));
    // Wrong types read as the defaults.
    f.doc->SetTextPageParseParam(NQJsonFactory::ParseJsonString("{\"IsMerge\":\"yes\",\"IsRightToLeft\":1}"));
    param = f.doc->TextPageParseParam();
    EXPECT_FALSE(param->GetBool("IsMerge", true));
    EXPECT_TRUE(param->GetBool("IsRightToLeft", false));
    // Clearing the parameter brings the defaults back.
    f.doc->SetTextPageParseParam(nullptr);
    EXPECT_TRUE(f.doc->TextPageParseParam()->GetBool("IsRightToLeft", false));
}

// ---- annotation proxies ----

namespace {
// Counts its own destruction in the caller's counter, so the test can tell which proxies the
// document deleted.
class CountingProxy : public G_AnnotProxy {
public:
    CountingProxy(const char* name, int* deleted) : G_AnnotProxy(name), m_deleted(deleted) {}
    ~CountingProxy() override { ++*m_deleted; }

private:
    int* m_deleted;
};
}  // namespace

TEST(AnnotProxies, RegistrationAndOwnership) {
    int deleted = 0;
    {
        Fixture f({1});
        // A null proxy is refused.
        EXPECT_FALSE(f.doc->AddAnnotProxy(nullptr));
        auto* common = new CountingProxy("Common", &deleted);
        // From here on the document owns common and deletes it on removal or when the document
        // itself ends.
        EXPECT_TRUE(f.doc->AddAnnotProxy(common));
        CountingProxy duplicate("Common", &deleted);
        EXPECT_FALSE(f.doc->AddAnnotProxy(&duplicate));                            // the caller keeps it
        EXPECT_TRUE(f.doc->AddAnnotProxy(new CountingProxy("common", &deleted)));  // names are case-sensitive
        EXPECT_TRUE(f.doc->AddAnnotProxy(new CountingProxy("Third", &deleted)));
        CCA_ArrayTemplate<IG_AnnotProxy*> all = f.doc->AllAnnotProxies();
        // Proxies are listed in registration order; the refused duplicate is not among them.
        ASSERT_EQ(all.GetSize(), 3);
        EXPECT_EQ(all[0], common);
        EXPECT_STREQ(all[1]->Name(), "common");
        f.doc->RemoveAnnotProxy(static_cast<const char*>(nullptr));
        f.doc->RemoveAnnotProxy("");
        f.doc->RemoveAnnotProxy("missing");
        // Removing by a null, empty or unknown name deletes nothing.
        EXPECT_EQ(deleted, 0);
        f.doc->RemoveAnnotProxy("common");
        EXPECT_EQ(deleted, 1);
        // Removing by a proxy object removes the one registered under its name.
        f.doc->RemoveAnnotProxy(&duplicate);
        // The registered "Common" object is deleted, not the stack object passed in, which stays
        // alive.
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(f.doc->AllAnnotProxies().GetSize(), 1);
        // Removing a null proxy does nothing.
        f.doc->RemoveAnnotProxy(static_cast<IG_AnnotProxy*>(nullptr));
    }
    // The document deleted the last one ("Third"); the duplicate died on the stack.
    EXPECT_EQ(deleted, 4);
}

TEST(AnnotProxies, RemoveByTheRegisteredObjectItself) {
    int deleted = 0;
    Fixture f({1});
    auto* proxy = new CountingProxy("P", &deleted);
    f.doc->AddAnnotProxy(proxy);
    // Passing the registered object itself removes and deletes it once.
    f.doc->RemoveAnnotProxy(proxy);
    EXPECT_EQ(deleted, 1);
    f.doc->AddAnnotProxy(new CountingProxy("Q", &deleted));
    // RemoveAllAnnotProxies deletes each remaining proxy and empties the list.
    f.doc->RemoveAllAnnotProxies();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(f.doc->AllAnnotProxies().GetSize(), 0);
}

TEST(DocumentDefaults, ThrowingAuthorityCountsAsReadOnly) {
    struct Throwing : FakeDocument {
        using FakeDocument::FakeDocument;
        // Both overrides throw and the library catches the exceptions. An unreadable authority
        // counts as read-only, SetReadOnly returns normally, and unreadable metadata makes
        // CreateByKelvor false.
        int AuthorityType(bool) const override { throw std::runtime_error("authority"); }
        CCA_String Metadata(const CCA_String&) const override { throw std::runtime_error("metadata"); }
    };
    FakePackage package;
    Throwing doc(&package, 0, 0, {});
    EXPECT_TRUE(doc.IsReadOnly());
    doc.SetReadOnly(false);
    EXPECT_FALSE(doc.CreateByKelvor());
}
