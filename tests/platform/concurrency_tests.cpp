// Platform types used from several threads at once; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <ravuzudez/nq_json.h>
#include <ravuzudez/nq_mutex.h>
#include <zaz20/ca_array.h>
#include <zaz20/ca_context.h>
#include <zaz20/ca_stream.h>
#include <zaz20/ca_xml.h>
#include <zaz20/ca_zip.h>

#include "platform/fault_stream.h"

namespace {

// Runs count threads, each given its index 0 to count-1, and joins all of them before returning,
// so later checks see every thread's writes; shared state must be captured by reference.
template <typename Fn>
void RunThreads(int count, Fn fn) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back(fn, t);
    for (std::thread& t : threads) t.join();
}

TEST(PlatformConcurrency, ArrayWritersAndReaders) {
    CCA_ArrayTemplate<int> a;
    // Threads 1 and 3 each add 2000 values, giving 4000; threads 0 and 2 read at the same time and
    // ignore the results.
    RunThreads(4, [&a](int t) {
        for (int i = 0; i < 2000; ++i) {
            if (t % 2) {
                a.Add(i);
            } else {
                a.GetAt(i);
                a.GetSize();
            }
        }
    });
    EXPECT_EQ(a.GetSize(), 4000);
}

// Entry i holds 10000+i copies of 'a'+i, so a read can be checked by its length and first byte
// alone.
TEST(PlatformConcurrency, ZipParserSharedByThreads) {
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    std::unique_ptr<ICA_ZipWriter> writer(CCA_ZipFactory::CreateZipWriter(out.get()));
    for (int i = 0; i < 8; ++i) {
        std::string body(10000 + i, static_cast<char>('a' + i));
        ASSERT_EQ(writer->AddEntry(("e" + std::to_string(i)).c_str(), body.data(), body.size(), true),
                  CA_ZIP_OK);
    }
    ASSERT_EQ(writer->Close(), CA_ZIP_OK);
    std::unique_ptr<ICA_StreamReader> reader(
        platform_test::ReaderOver(out->GetBuffer(), static_cast<size_t>(out->GetLength())));
    std::unique_ptr<ICA_ZipParser> parser(CCA_ZipFactory::CreateZipParser());
    // One parser is opened once and then shared by every thread without a lock.
    ASSERT_EQ(parser->Open(reader.get()), CA_ZIP_OK);
    std::atomic<int> good{0};
    RunThreads(4, [&](int t) {
        for (int round = 0; round < 20; ++round) {
            // Threads start on different entries, e.g. thread 2 in round 7 reads e1; 4 threads
            // times 20 rounds gives the 80 expected successes.
            int i = (t + round) % 8;
            std::vector<uint8_t> bytes;
            if (parser->ReadEntry(("e" + std::to_string(i)).c_str(), UINT64_MAX, bytes) == CA_ZIP_OK &&
                bytes.size() == static_cast<size_t>(10000 + i) && bytes[0] == 'a' + i)
                ++good;
        }
    });
    EXPECT_EQ(good.load(), 80);
}

TEST(PlatformConcurrency, ContextCreateRace) {
    // Records whether a context already existed, so the test destroys only one it created itself.
    CCA_Context* before = CCA_Context::Get();
    std::vector<CCA_Context*> seen(4);
    // All four calls must return the same instance, whichever thread wins.
    RunThreads(4, [&seen](int t) { seen[static_cast<size_t>(t)] = CCA_Context::Create(); });
    for (CCA_Context* c : seen) EXPECT_EQ(c, seen[0]);
    if (!before) CCA_Context::Destroy();
}

TEST(PlatformConcurrency, IndependentJsonAndXmlTrees) {
    RunThreads(4, [](int t) {
        for (int i = 0; i < 200; ++i) {
            // The text differs per thread and has no spaces, so the built string must match it
            // byte for byte.
            std::string text = "{\"t\":" + std::to_string(t) + ",\"a\":[1,2,{\"b\":\"x\"}]}";
            NQSharedPtr<NQJson> v = NQJsonFactory::ParseJsonString(text.c_str());
            ASSERT_TRUE(v);
            EXPECT_EQ(NQJsonFactory::BuildJsonString(v), text.c_str());
            std::unique_ptr<ICA_XMLNode> x(CCA_XMLFactory::ParseXML("<a><b>1</b></a>"));
            ASSERT_TRUE(x);
            EXPECT_EQ(x->GetChildByName("b")->GetContent(), "1");
        }
    });
}

TEST(PlatformConcurrency, NQMutexGuardsACounter) {
    NQMutex m;
    int counter = 0;
    RunThreads(4, [&](int) {
        for (int i = 0; i < 1000; ++i) {
            // The lock covers one increment; 4 threads times 1000 gives 4000, and a lost update
            // would leave fewer.
            NQMutexLocker hold(m);
            ++counter;
        }
    });
    EXPECT_EQ(counter, 4000);
}

}  // namespace
