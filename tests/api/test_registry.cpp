// Registration, lookup, support queries, default converter overloads and the conversion table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "api/api_impl.h"
#include "api_test_util.h"

namespace {

// Implements stream to stream by copying; the path forms come from the defaults.
class CopyConverter : public TestConverter {
public:
    using INQApiX2Y_Dev::Convert;
    // The using declaration above keeps the inherited Convert overloads visible; without it, the
    // override below would hide them on a CopyConverter.
    CopyConverter() : TestConverter(NQDOC_OFD, NQDOC_PDF, {NQ_CONVERT_STREAM_TO_STREAM}) {}
    // Copies in 256-byte blocks until ReadBlock returns 0 and fails on the first write that does
    // not succeed. calls counts every entry.
    bool Convert(INQApiContext*, ICA_StreamReader* src, ICA_StreamWriter* dst, NQSharedPtr<NQJson>) override {
        ++calls;
        char buf[256];
        size_t n;
        while ((n = src->ReadBlock(buf, sizeof buf)) > 0)
            if (!dst->WriteBlock(buf, n)) return false;
        return true;
    }
    int calls = 0;
};

// The cast is unchecked. It reaches the test-only hooks (support, converterSupport,
// FindConvertPath, ConvertGraph) and is valid only while ApiHolder holds an NQApi_Impl.
zod::api::NQApi_Impl* Impl(ApiHolder& api) { return static_cast<zod::api::NQApi_Impl*>(api.get()); }

}  // namespace

TEST(Registry, RegisterLookupUnregister) {
    ApiHolder api;
    TestDev first(NQ_ITF_DOM, NQDOC_OFD, {NQ_DOM_OPENFROMFILE});
    TestDev second(NQ_ITF_DOM, NQDOC_OFD);
    // 0x0101 has interface 1 in the high byte and method 1 in the low byte, the packing that the
    // GetMethodName(0x509u) check in the vocabulary tests confirms. Nothing is registered yet.
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_OFD, 0x0101));
    EXPECT_EQ(api->RegisterInterface(&first), NQ_OK);
    EXPECT_GE(TestLogger().Find("Register interface success, interfaceType(DOM), docType(OFD)", NQLOG_INFO),
              0);
    // The first registration for a type and document pair wins. The second is refused with a
    // distinct code and an error log, and lookup still returns first.
    EXPECT_EQ(api->RegisterInterface(&second), 16777223);
    EXPECT_GE(TestLogger().Find("Interface already exists. interfaceType(DOM) docType(OFD)", NQLOG_ERROR), 0);
    EXPECT_EQ(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD), &first);
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, 0x0101));
    // first declares only method 1, so method 2 of the same interface is unsupported, as is any
    // method for another document type.
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_OFD, 0x0102));
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_PDF, 0x0101));
    EXPECT_TRUE(Impl(api)->support(NQ_ITF_DOM, NQDOC_OFD, NQ_DOM_OPENFROMFILE));

    TestLogger().Clear();
    // Unregistering needs the very object on record; another object with the same type fails and
    // leaves first in place.
    EXPECT_EQ(api->UnregisterInterface(&second), 16777222);
    EXPECT_GE(TestLogger().Find("Record interface not same with param. interfaceType(DOM) docType(OFD).",
                                NQLOG_WARN),
              0);
    EXPECT_EQ(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD), &first);
    EXPECT_EQ(api->UnregisterInterface(&first), NQ_OK);
    EXPECT_GE(TestLogger().Find("Unregister interface success, interfaceType(DOM), docType(OFD)", NQLOG_INFO),
              0);
    // A second unregister finds the slot empty and warns. GetInterface on the empty slot logs the
    // same text at error level.
    EXPECT_EQ(api->UnregisterInterface(&first), 16777222);
    EXPECT_GE(TestLogger().Find("Not found interface. interfaceType(DOM) docType(OFD).", NQLOG_WARN), 0);
    EXPECT_EQ(api->GetInterface(NQ_ITF_DOM, NQDOC_OFD), nullptr);
    EXPECT_GE(TestLogger().Find("Not found interface. interfaceType(DOM) docType(OFD).", NQLOG_ERROR), 0);
}

TEST(Registry, RefusesInvalidTypes) {
    ApiHolder api;
    // Each row pairs one bad value with a valid one. Interface types 0, 11 and 255 and document
    // types 0, 16 and -1 are all refused with the same code and a log naming the bad value.
    struct Row {
        unsigned char type;
        int doc;
        const char* log;
    } rows[] = {
        {0, 2, "Unknown interfaceType(0)"},     {11, 2, "Unknown interfaceType(11)"},
        {255, 2, "Unknown interfaceType(255)"}, {1, 0, "Unknown docType(0)"},
        {1, 16, "Unknown docType(16)"},         {2, -1, "Unknown docType(-1)"},
    };
    for (const auto& r : rows) {
        TestLogger().Clear();
        TestDev dev(r.type, static_cast<NQDocType>(r.doc));
        EXPECT_EQ(api->RegisterInterface(&dev), 33554434) << r.log;
        EXPECT_GE(TestLogger().Find(r.log, NQLOG_ERROR), 0) << TestLogger().Dump();
        // A refused interface was never recorded, so unregistering it gives the not-found code.
        EXPECT_EQ(api->UnregisterInterface(&dev), 16777222);
    }
    // Null is refused on both paths with the same code as an unknown type.
    EXPECT_EQ(api->RegisterInterface(nullptr), 33554434);
    EXPECT_EQ(api->UnregisterInterface(nullptr), 33554434);
    EXPECT_EQ(api->GetInterface(0, NQDOC_OFD), nullptr);
    EXPECT_EQ(api->GetInterface(1, static_cast<NQDocType>(16)), nullptr);
    EXPECT_FALSE(Impl(api)->support(0, NQDOC_OFD, 1));
    EXPECT_FALSE(Impl(api)->support(11, NQDOC_OFD, 1));
    EXPECT_FALSE(Impl(api)->support(1, static_cast<NQDocType>(99), 1));
}

// Converters are keyed by source and destination type, and a converter from a type to itself is
// accepted.
TEST(Registry, Converters) {
    ApiHolder api;
    TestConverter same(NQDOC_OFD, NQDOC_OFD, {NQ_CONVERT_FILE_TO_FILE});
    TestConverter ofdPdf(NQDOC_OFD, NQDOC_PDF, {NQ_CONVERT_FILE_TO_FILE});
    TestConverter other(NQDOC_OFD, NQDOC_PDF);
    EXPECT_EQ(same.GetInterfaceType(), NQ_ITF_CONVERT);
    EXPECT_EQ(same.DocType(), NQDOC_OFD);
    EXPECT_EQ(api->RegisterInterface(&same), NQ_OK);
    EXPECT_EQ(api->RegisterInterface(&ofdPdf), NQ_OK);
    EXPECT_GE(
        TestLogger().Find("Register interface success, interfaceType(CONVERT), xDocType(OFD) yDocType(PDF)"),
        0);
    // other has the same pair as ofdPdf, so it is refused even though it declares different
    // methods.
    EXPECT_EQ(api->RegisterInterface(&other), 16777223);
    EXPECT_GE(TestLogger().Find("Interface already exists. xDocType(OFD) yDocType(PDF)", NQLOG_ERROR), 0);
    EXPECT_EQ(api->GetX2YInterface(NQDOC_OFD, NQDOC_PDF), &ofdPdf);
    EXPECT_EQ(api->GetX2YInterface(NQDOC_OFD, NQDOC_OFD), &same);
    // A registered converter is not visible through GetInterface under CONVERT. CheckSupportMethod
    // below does not see its file-to-file method either.
    EXPECT_EQ(api->GetInterface(NQ_ITF_CONVERT, NQDOC_OFD), nullptr);
    EXPECT_EQ(api->GetX2YInterface(NQDOC_PDF, NQDOC_OFD), nullptr);
    EXPECT_EQ(api->GetX2YInterface(NQDOC_UNKNOWN, NQDOC_OFD), nullptr);
    EXPECT_GE(TestLogger().Find("Unknown xDocType(0)", NQLOG_ERROR), 0);
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_OFD, 0x0501));
    // converterSupport answers from the methods that the converter for that pair declared; ofdPdf
    // declares file to file only.
    EXPECT_TRUE(Impl(api)->converterSupport(NQDOC_OFD, NQDOC_PDF, NQ_CONVERT_FILE_TO_FILE));
    EXPECT_FALSE(Impl(api)->converterSupport(NQDOC_OFD, NQDOC_PDF, NQ_CONVERT_STREAM_TO_STREAM));
    EXPECT_FALSE(Impl(api)->converterSupport(NQDOC_OFD, static_cast<NQDocType>(16), 1));

    // badX has source 0 and badY has destination 16. Each is refused, and the log says which side
    // is wrong.
    TestConverter badX(0, NQDOC_PDF), badY(NQDOC_PDF, 16);
    EXPECT_EQ(api->RegisterInterface(&badX), 33554434);
    EXPECT_GE(TestLogger().Find("Unknown xDocType(0)", NQLOG_ERROR), 0);
    EXPECT_EQ(api->RegisterInterface(&badY), 33554434);
    EXPECT_GE(TestLogger().Find("Unknown yDocType(16)", NQLOG_ERROR), 0);
    // A plain dev interface claiming the converter type is no converter.
    TestDev fake(NQ_ITF_CONVERT, NQDOC_OFD);
    EXPECT_EQ(api->RegisterInterface(&fake), 33554434);

    EXPECT_EQ(api->UnregisterInterface(&other), 16777222);
    EXPECT_GE(
        TestLogger().Find("Record interface not same with param. xDocType(OFD) yDocType(PDF).", NQLOG_WARN),
        0);
    EXPECT_EQ(api->UnregisterInterface(&ofdPdf), NQ_OK);
    EXPECT_EQ(api->UnregisterInterface(&ofdPdf), 16777222);
    EXPECT_GE(TestLogger().Find("Not found interface. xDocType(OFD) yDocType(PDF).", NQLOG_WARN), 0);
    EXPECT_EQ(api->UnregisterInterface(&same), NQ_OK);
    // The graph keeps the edges of unregistered converters.
    std::vector<zod::api::NQConvertNode> path;
    // A two-node result is a one-edge path, OFD file straight to PDF file, found although no
    // converter is registered any longer.
    EXPECT_TRUE(Impl(api)->FindConvertPath({NQDOC_OFD, zod::api::NQFORM_FILE},
                                           {NQDOC_PDF, zod::api::NQFORM_FILE}, &path));
    EXPECT_EQ(path.size(), 2u);
}

// GetXDocType returns a reference to the same storage as DocType. After a copy or a move, that
// reference must point into the new object, not the source.
TEST(Registry, DevInterfaceCopies) {
    TestConverter a(NQDOC_CEBX, NQDOC_OFD, {NQ_CONVERT_FILE_TO_FILE});
    TestConverter b(a);
    EXPECT_EQ(b.GetXDocType(), NQDOC_CEBX);
    EXPECT_EQ(b.GetYDocType(), NQDOC_OFD);
    EXPECT_TRUE(b.CheckSupportMethod(NQ_CONVERT_FILE_TO_FILE));
    EXPECT_EQ(&b.GetXDocType(), &b.DocType());  // a view of its own document type
    TestConverter c(std::move(b));
    EXPECT_EQ(&c.GetXDocType(), &c.DocType());
    EXPECT_EQ(c.GetXDocType(), NQDOC_CEBX);
    TestDev d(NQ_ITF_SIGN, NQDOC_OFD, {7});
    TestDev e(d);
    EXPECT_EQ(e.GetInterfaceType(), NQ_ITF_SIGN);
    EXPECT_TRUE(e.CheckSupportMethod(7));
    EXPECT_FALSE(e.CheckSupportMethod(8));
}

// Each of the nine defaults returns false and records a code and a "<method> isn't implemented"
// message in the context.
TEST(ConverterDefaults, UnimplementedOverloads) {
    TestConverter conv(NQDOC_OFD, NQDOC_PDF);
    FakeContext ctx;
    const NQWChar* path = u"/tmp/none";
    struct Row {
        std::function<bool()> call;
        const char* message;
    } rows[] = {
        {[&] {
             return conv.Convert(&ctx, static_cast<IG_Document*>(nullptr), static_cast<IG_Document*>(nullptr),
                                 nullptr);
         },
         "CONVERT_DOC_TO_DOC isn't implemented"},
        {[&] {
             return conv.Convert(&ctx, static_cast<IG_Document*>(nullptr),
                                 static_cast<ICA_StreamWriter*>(nullptr), nullptr);
         },
         "CONVERT_DOC_TO_STREAM isn't implemented"},
        {[&] {
             return conv.Convert(&ctx, static_cast<ICA_StreamReader*>(nullptr),
                                 static_cast<IG_Document*>(nullptr), nullptr);
         },
         "CONVERT_STREAM_TO_DOC isn't implemented"},
        {[&] { return conv.Convert(&ctx, static_cast<IG_Document*>(nullptr), path, nullptr); },
         "CONVERT_DOC_TO_FILE isn't implemented"},
        {[&] { return conv.Convert(&ctx, path, static_cast<IG_Document*>(nullptr), nullptr); },
         "CONVERT_FILE_TO_DOC isn't implemented"},
        {[&] {
             return conv.Convert(&ctx, static_cast<ICA_StreamReader*>(nullptr),
                                 static_cast<ICA_StreamWriter*>(nullptr), nullptr);
         },
         "CONVERT_STREAM_TO_STREAM isn't implemented"},
        {[&] { return conv.Convert(&ctx, static_cast<ICA_StreamReader*>(nullptr), path, nullptr); },
         "CONVERT_STREAM_TO_FILE isn't implemented"},
        {[&] { return conv.Convert(&ctx, path, static_cast<ICA_StreamWriter*>(nullptr), nullptr); },
         "CONVERT_FILE_TO_STREAM isn't implemented"},
        {[&] { return conv.Convert(&ctx, path, path, nullptr); }, "CONVERT_FILE_TO_FILE isn't implemented"},
    };
    for (auto& r : rows) {
        // Resetting the context per row stops a value left by an earlier row from satisfying a
        // later check.
        ctx = FakeContext();
        EXPECT_FALSE(r.call());
        EXPECT_EQ(ctx.code, 33554436);
        EXPECT_EQ(ctx.message, r.message);
    }
    // Without a context the defaults still refuse quietly.
    EXPECT_FALSE(conv.Convert(nullptr, path, path, nullptr));
}

TEST(ConverterDefaults, FileFormsGoThroughStreams) {
    namespace fs = std::filesystem;
    std::string dir = MakeTempDir();
    std::string src = dir + "/in.ofd", dst = dir + "/out.pdf", dst2 = dir + "/out2.pdf";
    std::ofstream(src) << "payload bytes";
    // Each char is widened to one UTF-16 unit, which matches only because these paths are plain
    // ASCII.
    std::u16string src16(src.begin(), src.end()), dst16(dst.begin(), dst.end()),
        dst216(dst2.begin(), dst2.end());
    std::u16string missing16 = u"/no/such/dir/in.ofd";
    std::u16string badDst16 = u"/no/such/dir/out.pdf";

    CopyConverter conv;
    FakeContext ctx;
    // File to file succeeds through the stream override: the default opens both files and hands
    // the streams over.
    EXPECT_TRUE(conv.Convert(&ctx, src16.c_str(), dst16.c_str(), nullptr));
    std::ifstream in(dst);
    std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copied, "payload bytes");
    EXPECT_EQ(ctx.calls, 0);

    // Stream to file and file to stream.
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateFileStreamReader(src.c_str()));
    EXPECT_TRUE(conv.Convert(&ctx, reader.get(), dst216.c_str(), nullptr));
    // 13 is the length of "payload bytes".
    EXPECT_EQ(fs::file_size(dst2), 13u);
    std::unique_ptr<ICA_StreamWriter> mem(ICA_StreamWriter::CreateMemoryStreamWriter());
    EXPECT_TRUE(conv.Convert(&ctx, src16.c_str(), mem.get(), nullptr));
    EXPECT_EQ(mem->GetLength(), 13);

    struct Row {
        std::function<bool()> call;
        int32_t code;
        std::string message;
    } rows[] = {
        {[&] { return conv.Convert(&ctx, missing16.c_str(), dst16.c_str(), nullptr); }, 33554434,
         "Invalid srcfile(/no/such/dir/in.ofd)"},
        {[&] { return conv.Convert(&ctx, src16.c_str(), badDst16.c_str(), nullptr); }, 33554434,
         "Invalid destfile(/no/such/dir/out.pdf)"},
        {[&] { return conv.Convert(&ctx, static_cast<const NQWChar*>(nullptr), dst16.c_str(), nullptr); },
         33554434, "Invalid srcfile(nullptr)"},
        {[&] { return conv.Convert(&ctx, static_cast<ICA_StreamReader*>(nullptr), dst16.c_str(), nullptr); },
         33554434, "Invalid src stream"},
        {[&] { return conv.Convert(&ctx, src16.c_str(), static_cast<ICA_StreamWriter*>(nullptr), nullptr); },
         33554434, "Invalid dest stream"},
        {[&] { return conv.Convert(&ctx, missing16.c_str(), mem.get(), nullptr); }, 33554434,
         "Invalid srcfile(/no/such/dir/in.ofd)"},
    };
    for (auto& r : rows) {
        ctx = FakeContext();
        EXPECT_FALSE(r.call());
        EXPECT_EQ(ctx.code, r.code);
        EXPECT_EQ(ctx.message, r.message);
    }
    // The three calls are the three successes above. None of the six failing rows reached the
    // stream override, so the file and stream arguments are checked before it runs.
    EXPECT_EQ(conv.calls, 3);

    // With the stream flag off nothing is opened: the destination is not created.
    TestConverter off(NQDOC_OFD, NQDOC_PDF, {NQ_CONVERT_FILE_TO_FILE});
    std::string untouched = dir + "/untouched.pdf";
    std::u16string untouched16(untouched.begin(), untouched.end());
    ctx = FakeContext();
    // off declares file to file only and has no stream form to route to, so the default refuses at
    // once.
    EXPECT_FALSE(off.Convert(&ctx, src16.c_str(), untouched16.c_str(), nullptr));
    EXPECT_EQ(ctx.message, "CONVERT_FILE_TO_FILE isn't implemented");
    EXPECT_FALSE(fs::exists(untouched));
    fs::remove_all(dir);
}

TEST(ConvertTable, EmptyAndChains) {
    ApiHolder api;
    // With no converters the table is an empty JSON object.
    EXPECT_EQ(NQJsonFactory::BuildJsonString(api->GetConvertTable().get()), "{}");
    TestConverter cebxOfd(NQDOC_CEBX, NQDOC_OFD, {NQ_CONVERT_FILE_TO_FILE});
    TestConverter ofdPdf(NQDOC_OFD, NQDOC_PDF, {NQ_CONVERT_FILE_TO_FILE});
    ASSERT_EQ(api->RegisterInterface(&cebxOfd), NQ_OK);
    ASSERT_EQ(api->RegisterInterface(&ofdPdf), NQ_OK);
    NQSharedPtr<NQJson> table = api->GetConvertTable();
    // Each source maps every reachable destination to its chain of types, so CEBX also gets PDF
    // through OFD.
    EXPECT_EQ(NQJsonFactory::BuildJsonString(table.get()),
              R"({"OFD":{"PDF":"OFD,PDF"},"CEBX":{"OFD":"CEBX,OFD","PDF":"CEBX,OFD,PDF"}})");
    // Asking again answers from the cache: no new search.
    size_t searches = Impl(api)->ConvertGraph().SearchCount();
    api->GetConvertTable();
    EXPECT_EQ(Impl(api)->ConvertGraph().SearchCount(), searches);
    api->UnregisterInterface(&cebxOfd);
    api->UnregisterInterface(&ofdPdf);
}

TEST(ConvertTable, PicksTheLightestFormPair) {
    ApiHolder api;
    // A->B direct only as file to file (16); via C as stream hops (12 + 12) is heavier: the table shows
    // the direct path. Between A and C only stream edges exist.
    TestConverter ab(NQDOC_HTML, NQDOC_PDF, {NQ_CONVERT_FILE_TO_FILE});
    TestConverter ac(NQDOC_HTML, NQDOC_SEP, {NQ_CONVERT_STREAM_TO_STREAM});
    TestConverter cb(NQDOC_SEP, NQDOC_PDF, {NQ_CONVERT_STREAM_TO_STREAM});
    for (auto* c : {&ab, &ac, &cb}) ASSERT_EQ(api->RegisterInterface(c), NQ_OK);
    NQSharedPtr<NQJson> table = api->GetConvertTable();
    // The direct file-to-file route wins over the SEP route. HTML to SEP uses its only edge, a
    // stream one.
    EXPECT_EQ(table->GetMember("HTML")->GetString("PDF").str(), "HTML,PDF");
    EXPECT_EQ(table->GetMember("HTML")->GetString("SEP").str(), "HTML,SEP");
    EXPECT_EQ(table->GetMember("SEP")->GetString("PDF").str(), "SEP,PDF");
    // PDF is only ever a destination here, so it gets no row.
    EXPECT_FALSE(table->HasMember("PDF"));
    for (auto* c : {&ab, &ac, &cb}) api->UnregisterInterface(c);
}

// The defaults record their refusal in a real context of the API object.
TEST(ConverterDefaults, RecordInARealContext) {
    HostLayout layout("core_good");
    ApiHolder api;
    api->Init(layout.Param());
    INQApiContext* ctx = api->NewContext(0);
    // The test is skipped when NewContext returns null.
    if (ctx == nullptr) GTEST_SKIP() << "no context subsystem in this build";
    TestConverter conv(NQDOC_OFD, NQDOC_PDF, {NQ_CONVERT_FILE_TO_FILE});
    EXPECT_FALSE(conv.Convert(ctx, u"/a.ofd", u"/b.pdf", nullptr));
    EXPECT_EQ(ctx->GetErrorCode(), 33554436);
    EXPECT_STREQ(ctx->GetErrorMessage(), "CONVERT_FILE_TO_FILE isn't implemented");
    // A refusal recorded in a real context also reaches the logger as one error line with code and
    // message.
    EXPECT_GE(
        TestLogger().Find("errcode: 33554436, errormsg: CONVERT_FILE_TO_FILE isn't implemented", NQLOG_ERROR),
        0);
    api->DestroyContext(ctx);
}
