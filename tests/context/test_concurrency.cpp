// One API and one context used from several threads at once (also run under ThreadSanitizer): per-thread
// error records, and routed calls and conversion chains running side by side.
#include <thread>

#include <zodedado/nq_dom.h>
#include <zodedado/nq_x2y.h>

#include "ctx_host.h"

namespace {

class ConcurrencyTest : public CtxHost {
public:
    // Only CEB to HTML and HTML to PS are offered, so a CEB to PS request must be built as a chain
    // through HTML.
    const char* Converters() override { return R"([["CEB","HTML",[4]], ["HTML","PS",[4]]])"; }
};

// The main thread's record is set before the workers start. Each new thread must first see an
// empty record, and after 8 threads write 400 records each, the main thread still reads "main".
TEST_F(ConcurrencyTest, EachThreadSeesOnlyItsOwnRecord) {
    ctx->SetError(0x2000002, "main");
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            bool good = ctx->GetErrorCode() == 0 && std::string(ctx->GetErrorMessage()).empty();
            for (int n = 0; n < 200; ++n) {
                std::string text = "thread " + std::to_string(i) + " " + std::to_string(n);
                ctx->SetErrorFormat(0x2000000 | i, "%s", text.c_str());
                good = good && ctx->GetErrorCode() == (0x2000000 | i) && text == ctx->GetErrorMessage();
                // Each of the 200 "warn" records goes to this thread's warning list, so draining
                // the list must give exactly 200.
                ctx->SetError(0x1000000 | i, "warn");
                good = good && ctx->GetErrorCode() == (0x1000000 | i);
            }
            int warnings = 0;
            while (ctx->GetNextWarning()) ++warnings;
            // ok holds int rather than bool because vector<bool> packs bits, so threads writing
            // different elements would share bytes.
            ok[i] = good && warnings == 200;
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(ok[i]) << i;
    EXPECT_STREQ(ctx->GetErrorMessage(), "main");
}

// One document on the shared context is read from 4 threads at once, while each thread also runs
// conversions on its own context.
TEST_F(ConcurrencyTest, RoutedCallsAndChainsRunSideBySide) {
    ASSERT_NE(OpenFake(), nullptr);
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            bool good = true;
            // Every thread routes calls on the shared context and converts on a context of its own.
            INQApiContext* mine = api->NewContext(i);
            for (int n = 0; n < 20; ++n) {
                // n % 3 cycles over the fake document's 3 pages.
                good = good && api->GetDom()->GetPageInfo(ctx, n % 3, nullptr) != nullptr &&
                       ctx->GetErrorCode() == 0;
                good = good && api->GetDom()->GetMetadata(ctx, nullptr) != nullptr;
                std::string bytes = "payload " + std::to_string(i);
                std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateMemoryStreamReader(
                    reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0));
                std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
                good = good && api->GetX2Y()->Convert(mine, reader.get(), writer.get(),
                                                      Json(R"({"XDocType":"CEB","YDocType":"PS"})"));
                // Each converter puts its tag in front of its input, so the chain gives
                // "[HTML>PS][CEB>HTML]" followed by the original bytes.
                good = good && std::string(reinterpret_cast<const char*>(writer->GetBuffer()),
                                           writer->GetLength()) == "[HTML>PS][CEB>HTML]" + bytes;
            }
            // Each thread destroys the context it made before it ends.
            api->DestroyContext(mine);
            ok[i] = good;
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ok[i]) << i;
}

}  // namespace
