// What several threads may do at once: searches and registrations on the converter graph, support
// queries and conversion tables after Init, configuration reads, and logging. Also run under
// ThreadSanitizer (label tsan).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <zodedado/nq_devinterface.h>

#include "api/api_impl.h"
#include "api/convert_graph.h"
#include "errorpath/logging.h"
#include "api_test_util.h"

namespace {

// Starts n threads, each calling fn with its index 0..n-1, and joins them all, so every thread's
// effects are complete when the function returns.
template <typename Fn>
void RunThreads(int n, Fn fn) {
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) threads.emplace_back(fn, t);
    for (auto& th : threads) th.join();
}

}  // namespace

TEST(Concurrency, GraphSearchesWhileConvertersRegister) {
    zod::api::NQConvertGraph g;
    TestConverter first(2, 3, {NQ_CONVERT_FILE_TO_FILE});
    g.AddConverter(NQDOC_OFD, NQDOC_PDF, first);
    // Only thread 0 registers converters, while all four threads search and read the node list and
    // cache at the same time. The calls' results are ignored; the test checks only that they run
    // together.
    RunThreads(4, [&g](int t) {
        std::vector<zod::api::NQConvertNode> path;
        for (int i = 0; i < 200; ++i) {
            if (t == 0) {
                TestConverter c(3 + i % 10, 4 + i % 11, {NQ_CONVERT_FILE_TO_FILE});
                g.AddConverter(static_cast<NQDocType>(3 + i % 10), static_cast<NQDocType>(4 + i % 11), c);
            }
            // The target type 3 + i % 12 runs over 3..14, so some searches find no path and some
            // hit the cache.
            g.FindConvertPath({2, zod::api::NQFORM_FILE}, {3 + i % 12, zod::api::NQFORM_FILE}, &path);
            g.Nodes();
            g.Cache();
        }
    });
    std::vector<zod::api::NQConvertNode> path;
    // Every converter added by thread 0 starts at a type from 3 to 12, none at type 2, so the path
    // is still the direct two-node hop through `first`.
    EXPECT_TRUE(g.FindConvertPath({2, zod::api::NQFORM_FILE}, {3, zod::api::NQFORM_FILE}, &path));
    EXPECT_EQ(path.size(), 2u);
}

TEST(Concurrency, QueriesAfterRegistration) {
    ApiHolder api;
    // The cast reaches support() and converterSupport(), which are not part of the INQApi_Dev
    // interface.
    auto* impl = static_cast<zod::api::NQApi_Impl*>(api.get());
    TestDev dom(NQ_ITF_DOM, NQDOC_OFD, {1});
    TestConverter ab(5, 2, {NQ_CONVERT_FILE_TO_FILE}), bc(2, 3, {NQ_CONVERT_FILE_TO_FILE});
    ASSERT_EQ(api->RegisterInterface(&dom), NQ_OK);
    ASSERT_EQ(api->RegisterInterface(&ab), NQ_OK);
    ASSERT_EQ(api->RegisterInterface(&bc), NQ_OK);
    api->GetConfig()->SetString("shared/key", "value");
    RunThreads(4, [&](int t) {
        for (int i = 0; i < 300; ++i) {
            EXPECT_TRUE(impl->support(NQ_ITF_DOM, NQDOC_OFD, 1));
            EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, 0x0101));
            // CEBX to OFD and the CEBX,OFD,PDF table entry are both answered from the registered
            // converters `ab` and `bc`.
            EXPECT_TRUE(impl->converterSupport(NQDOC_CEBX, NQDOC_OFD, NQ_CONVERT_FILE_TO_FILE));
            EXPECT_EQ(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD), &dom);
            EXPECT_STREQ(api->GetConfig()->GetString("shared/key"), "value");
            // Each thread builds the table when i % 50 equals its index, which is 6 times in 300
            // iterations, with the four threads at different moments.
            if (i % 50 == t) {
                NQSharedPtr<NQJson> table = api->GetConvertTable();
                EXPECT_EQ(table->GetMember("CEBX")->GetString("PDF").str(), "CEBX,OFD,PDF");
            }
        }
    });
    // The locals are destroyed before `api` (reverse order of declaration), so they are
    // unregistered first and the API object holds none of them when they go.
    api->UnregisterInterface(&dom);
    api->UnregisterInterface(&ab);
    api->UnregisterInterface(&bc);
}

TEST(Concurrency, LoggingFromManyThreads) {
    ApiHolder api;
    // Cleared again after ApiHolder, so that lines logged during creation do not count.
    TestLogger().Clear();
    RunThreads(4, [](int t) {
        for (int i = 0; i < 100; ++i) NQLogInfo("thread %d line %d", t, i);
    });
    // 4 threads × 100 lines = 400; a line lost to concurrent Add calls would give a smaller count.
    EXPECT_EQ(TestLogger().Lines().size(), 400u);
}

TEST(Concurrency, ConsoleLoggerLinesDoNotInterleave) {
    NQConsoleLogger logger(NQLOG_INFO);
    testing::internal::CaptureStderr();
    RunThreads(4, [&logger](int t) {
        for (int i = 0; i < 50; ++i) logger.LogInfo("thread %d line %d with some padding text", t, i);
    });
    std::string out = testing::internal::GetCapturedStderr();
    size_t lines = 0, pos = 0, next;
    // Each newline-ended piece must start with "[info] thread ". Two writes mixed inside one line
    // would fail that check or change the count of 4 × 50 = 200.
    while ((next = out.find('\n', pos)) != std::string::npos) {
        std::string line = out.substr(pos, next - pos);
        EXPECT_EQ(line.rfind("[info] thread ", 0), 0u) << line;
        ++lines;
        pos = next + 1;
    }
    EXPECT_EQ(lines, 200u);
}
