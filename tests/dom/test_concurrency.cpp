// Several threads load and close overlapping pages of one document while another changes the cache
// bound: every page handed out is the right one and alive, and in the end every page loaded was
// deleted exactly once. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "dom/fake_dom.h"

using namespace fake;

namespace {

std::vector<int> Weights(int pages) {
    std::vector<int> weights;
    for (int i = 0; i < pages; ++i) weights.push_back(1 + i % 5);
    return weights;
}

}  // namespace

TEST(Concurrency, LoadCloseWhileTheCacheBoundChanges) {
    constexpr int kPages = 48;
    constexpr int kWorkers = 4;
    constexpr int kRounds = 4000;
    Fixture f(Weights(kPages));
    std::atomic<bool> stop{false};
    std::atomic<int> wrongPages{0};

    std::thread bound([&] {
        std::mt19937 rng(7);
        while (!stop) f.doc->SetMaxCacheCount(static_cast<int>(rng() % 60) - 5);
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 rng(100 + w);
            // Each worker works on a window of 24 pages; neighbouring windows overlap.
            int first = w * 8;
            for (int round = 0; round < kRounds; ++round) {
                int index = first + static_cast<int>(rng() % 24);
                auto* page = static_cast<FakePage*>(f.doc->LoadPage(index));
                if (!page || page->magic != 0x5eed || page->PageIndex() != index ||
                    page->PageID() != static_cast<unsigned int>(1000 + index))
                    ++wrongPages;
                if (rng() % 3 == 0) {
                    // A second use of the same page, released first.
                    if (f.doc->LoadPage(index) != page) ++wrongPages;
                    f.doc->ClosePage(index);
                }
                f.doc->ClosePage(index, rng() % 17 == 0);
            }
        });
    }
    for (auto& t : workers) t.join();
    stop = true;
    bound.join();

    EXPECT_EQ(wrongPages, 0);
    EXPECT_EQ(f.doc->doubleDeletes, 0);
    // Nothing is in use any more: emptying the cache must delete every page ever loaded.
    f.doc->SetMaxCacheCount(0);
    EXPECT_TRUE(f.doc->Live().empty());
    EXPECT_EQ(f.doc->destroyed, f.doc->calls.loadPage);
}

TEST(Concurrency, OneTimeResultsUnderRace) {
    FakePackage package({Weights(4)});
    IG_Document* doc = package.LoadDocument(0, -1);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            if (doc->ParseDocument() != 0) ++failures;
            if (doc->LoadSignature() != 0) ++failures;
            IG_Page* page = doc->LoadPage(1);
            if (!page || page->ParseContent() != 0 || page->LoadAnnot() != 0) ++failures;
            doc->ClosePage(1);
        });
    }
    for (auto& t : threads) t.join();
    auto* fake = static_cast<FakeDocument*>(doc);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(fake->calls.parseDocument, 1);
    EXPECT_EQ(fake->calls.loadSignature, 1);
    EXPECT_EQ(fake->calls.parseContent, 1);
    EXPECT_EQ(fake->calls.loadAnnot, 1);
    // Page loads run outside the page-table lock, so two threads may both load the page at first; one
    // page is kept (parsed once, above) and the other is deleted unused.
    EXPECT_GE(fake->calls.loadPage, 1);
    EXPECT_EQ(fake->destroyed, fake->calls.loadPage - 1);
}

TEST(Concurrency, PackageLoadAndCloseFromManyThreads) {
    FakePackage package;
    package.SetDocumentCount(3);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                int index = (t + round) % 3;
                IG_Document* doc = package.LoadDocument(index, -1);
                if (!doc || doc->DocumentIndex() != index) ++failures;
                package.CloseDocument(doc);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Every document loaded was deleted once its last use closed.
    EXPECT_EQ(package.documentsDeleted, package.calls.loadDocument);
}
