// Conversions through the public API: path choice, chains over files, streams and documents, the path
// cache, failures and cancellation in the middle of a chain.
#include <filesystem>
#include <functional>

#include <zodedado/ig_taskmonitor.h>
#include <zodedado/nq_x2y.h>

#include "api/api_impl.h"
#include "ctx_host.h"

namespace {

std::string Written(ICA_StreamWriter* writer) {
    return std::string(reinterpret_cast<const char*>(writer->GetBuffer()),
                       static_cast<size_t>(writer->GetLength()));
}

ICA_StreamReader* Reader(std::string& bytes) {
    return ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(),
                                                      0);
}

// A converter the test registers itself, after Init.
class LateConverter final : public INQApiX2Y_Dev {
public:
    LateConverter(NQDocType x, NQDocType y, unsigned char method) : INQApiX2Y_Dev(x, y) {
        SetSupportMethod(method);
    }
    const char* GetImplName() const override { return "LateConverter"; }
};

class ChoiceTest : public CtxHost {
public:
    const char* Converters() override {
        return R"([["CEB","PS",[1]], ["CEB","HTML",[2]], ["HTML","PS",[3]]])";
    }
};

TEST_F(ChoiceTest, TakesTheDirectHopOverACheaperLookingChain) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string out = (dir / "out.ps").string();
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr)) << Message();
    EXPECT_EQ(ReadFile(out), "[CEB>PS]payload");
    EXPECT_EQ(state->Calls("INQApiX2Y_Dev::Convert").size(), 1u);
    EXPECT_TRUE(api->GetX2Y()->CheckSupportMethod(NQDOC_CEB, NQDOC_PS, NQ_CONVERT_FILE_TO_FILE));
    EXPECT_FALSE(api->GetX2Y()->CheckSupportMethod(NQDOC_CEB, NQDOC_PS, NQ_CONVERT_STREAM_TO_STREAM));
    EXPECT_FALSE(api->GetX2Y()->CheckSupportMethod(NQDOC_CEB, NQDOC_SEP, NQ_CONVERT_FILE_TO_FILE));
    // A file-to-file converter makes no stream-to-stream path.
    std::string bytes = "payload";
    std::unique_ptr<ICA_StreamReader> reader(Reader(bytes));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, reader.get(), writer.get(),
                                        Json(R"({"XDocType":"CEB","YDocType":"PS"})")));
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000005);
    EXPECT_EQ(Message(),
              "Cannot find convert path: no converter, nor chain of converters, turns CEB (stream) "
              "into PS (stream)");
}

TEST_F(ChoiceTest, RefusesBadInputWithCodeAndMessage) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string plain = "plain words that match no known format";
    std::unique_ptr<ICA_StreamReader> plainReader(Reader(plain));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    INQApiX2Y* x2y = api->GetX2Y();
    auto both = [] { return Json(R"({"XDocType":"CEB","YDocType":"PS"})"); };
    struct Case {
        const char* what;
        std::function<bool()> call;
        int32_t code;
        std::string message;
    };
    std::vector<Case> cases = {
        {"null reader",
         [&] { return x2y->Convert(ctx, static_cast<ICA_StreamReader*>(nullptr), writer.get(), both()); },
         0x2000002, "Invalid src stream"},
        {"null writer",
         [&] { return x2y->Convert(ctx, in.c_str(), static_cast<ICA_StreamWriter*>(nullptr), both()); },
         0x2000002, "Invalid dest stream"},
        {"null x document",
         [&] { return x2y->Convert(ctx, static_cast<IG_Document*>(nullptr), "o.ps", nullptr); }, 0x2000005,
         "Unknown x doc type: no document given"},
        {"unknown stream content",
         [&] { return x2y->Convert(ctx, plainReader.get(), writer.get(), nullptr); }, 0x2000005,
         "Unknown x doc type: the content of the stream shows no type; name it with XDocType"},
        {"unknown XDocType",
         [&] {
             return x2y->Convert(ctx, WriteFile("notes.txt", plain).c_str(), "o.ps",
                                 Json(R"({"XDocType":"ceb"})"));
         },
         0x2000005, "Unknown x doc type: XDocType(ceb) names no document type"},
        {"unknown file content",
         [&] { return x2y->Convert(ctx, WriteFile("notes.txt", plain).c_str(), "o.ps", nullptr); }, 0x2000005,
         "Unknown x doc type: neither the extension nor the content of " + (dir / "notes.txt").string() +
             " shows its type; name it with XDocType"},
        {"null x path",
         [&] { return x2y->Convert(ctx, static_cast<const NQWChar*>(nullptr), u"o.ps", nullptr); }, 0x2000002,
         "xFilePath(nullptr) is incorrect: no path given"},
        {"missing x path", [&] { return x2y->Convert(ctx, "/no/such.ceb", "o.ps", nullptr); }, 0x2000002,
         "xFilePath(/no/such.ceb) is incorrect: no such file (No such file or directory)"},
        {"folder as x path", [&] { return x2y->Convert(ctx, dir.c_str(), "o.ps", nullptr); }, 0x2000002,
         "xFilePath(" + dir.string() + ") is incorrect: it is a directory"},
        {"invalid UTF-8 x path", [&] { return x2y->Convert(ctx, "bad\xff.ceb", "o.ps", nullptr); }, 0x2000002,
         "xFilePath() is incorrect: the path is empty or not valid UTF-8"},
        {"invalid UTF-8 y path", [&] { return x2y->Convert(ctx, in.c_str(), "bad\xff.ps", nullptr); },
         0x2000005, "Unknown y doc type: the path is empty or not valid UTF-8"},
        {"no YDocType", [&] { return x2y->Convert(ctx, in.c_str(), writer.get(), nullptr); }, 0x2000005,
         "Unknown y doc type: name the target type with YDocType"},
        {"y extension without type", [&] { return x2y->Convert(ctx, in.c_str(), "o.txt", nullptr); },
         0x2000005, "Unknown y doc type: the extension of o.txt names no type; name it with YDocType"},
        {"unknown YDocType",
         [&] { return x2y->Convert(ctx, in.c_str(), writer.get(), Json(R"({"YDocType":"Word"})")); },
         0x2000005, "Unknown y doc type: YDocType(Word) names no document type"},
        {"folder as y path",
         [&] { return x2y->Convert(ctx, in.c_str(), dir.c_str(), Json(R"({"YDocType":"PS"})")); }, 0x2000002,
         "yFilePath(" + dir.string() + ") is incorrect: it is a folder, not a file"},
        {"y folder missing",
         [&] { return x2y->Convert(ctx, in.c_str(), (dir / "none" / "o.ps").c_str(), nullptr); }, 0x2000002,
         "yFilePath(" + (dir / "none" / "o.ps").string() + ") is incorrect: its folder " +
             (dir / "none").string() + " cannot be found: No such file or directory"},
        {"same types",
         [&] { return x2y->Convert(ctx, in.c_str(), writer.get(), Json(R"({"YDocType":"CEB"})")); },
         0x2000002, "XDocType(CEB) == YDocType(CEB)"},
        {"array param", [&] { return x2y->Convert(ctx, in.c_str(), "o.ps", Json("[]")); }, 0x2000002,
         "Invalid jsonType(array), expect a object"},
        {"no path", [&] { return x2y->Convert(ctx, in.c_str(), "o.pdf", nullptr); }, 0x2000005,
         "Cannot find convert path: no converter, nor chain of converters, turns CEB (file) into PDF (file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(ctx->GetErrorCode(), c.code);
        EXPECT_EQ(Message(), c.message);
    }
    EXPECT_TRUE(state->Calls("INQApiX2Y_Dev::Convert").empty());
}

// A converter that fails leaves no target file it made (one that was there before stays), and a source
// whose content contradicts its extension is named for what it holds.
TEST_F(ChoiceTest, AFailureLeavesNoPartialTargetAndNamesMisnamedSources) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string out = (dir / "out.ps").string();
    state->failingConverter = "CEB>PS";
    state->failingConverterWrites = true;
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr));
    EXPECT_EQ(Message(), "fixture converter CEB>PS failed");
    EXPECT_FALSE(std::filesystem::exists(out)) << "half a target was left behind";
    WriteFile("out.ps", "the caller's");
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::exists(out));

    std::string pdf = WriteFile("renamed.ceb", "%PDF-1.4\n% a PDF under another name\n%%EOF\n");
    std::string out2 = (dir / "out2.ps").string();
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, pdf.c_str(), out2.c_str(), nullptr));
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000002);
    EXPECT_EQ(
        Message(),
        "fixture converter CEB>PS failed; the source holds PDF data, not CEB; name its type with XDocType");
    EXPECT_FALSE(std::filesystem::exists(out2));
    // Named by the caller, the type is not second-guessed.
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, pdf.c_str(), out2.c_str(), Json(R"({"XDocType":"CEB"})")));
    EXPECT_EQ(Message(), "fixture converter CEB>PS failed");
}

class StreamChainTest : public CtxHost {
public:
    const char* Converters() override {
        return R"([["CEB","HTML",[4]], ["HTML","PS",[4]], ["CEB","SEP",[7]], ["SEP","S2",[8]],
                   ["CEB","OPG",[7]], ["OPG","AFT",[8]]])";
    }
};

// Counts Begin and End; cancels from the n-th IsCancelled on.
class CountingMonitor : public IG_TaskMonitor {
public:
    explicit CountingMonitor(int cancelFrom) : cancelFrom(cancelFrom) {}
    void Begin(const CCA_String&, const CCA_String&, int32_t, int32_t) override { ++begins; }
    void SetPos(int32_t, const CCA_String&, int32_t) override {}
    void End() override { ++ends; }
    bool IsCancelled() override { return ++asked >= cancelFrom; }
    int cancelFrom, asked = 0, begins = 0, ends = 0;
};

TEST_F(StreamChainTest, StreamToStreamOverTwoConverters) {
    std::string bytes = "payload";
    std::unique_ptr<ICA_StreamReader> reader(Reader(bytes));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    CountingMonitor monitor(1000);
    ctx->SetTaskMonitor(&monitor, false);
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, reader.get(), writer.get(),
                                       Json(R"({"XDocType":"CEB","YDocType":"PS"})")))
        << Message();
    EXPECT_EQ(Written(writer.get()), "[HTML>PS][CEB>HTML]payload");
    EXPECT_EQ(monitor.begins, 1);
    EXPECT_EQ(monitor.ends, 1);
    ctx->SetTaskMonitor(CreateEmptyTaskMonitor(), true);
}

TEST_F(StreamChainTest, ADocumentInTheMiddleIsBuiltThroughItsDom) {
    std::string bytes = "payload";
    std::unique_ptr<ICA_StreamReader> reader(Reader(bytes));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, reader.get(), writer.get(),
                                       Json(R"({"XDocType":"CEB","YDocType":"S2"})")))
        << Message();
    EXPECT_EQ(Written(writer.get()), "[SEP>S2][CEB>SEP]payload");
    EXPECT_EQ(state->Calls("INQApiDom_Dev::CreateDocument").size(), 1u);
    EXPECT_EQ(state->liveObjects, 0);
    // Without a DOM plugin for the middle type the chain stops before any converter runs.
    state->Reset();
    std::unique_ptr<ICA_StreamWriter> other(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, reader.get(), other.get(),
                                        Json(R"({"XDocType":"CEB","YDocType":"AFT"})")));
    EXPECT_EQ(Message(), "Absent plugin interface, interfaceType(DOM), docType(OPG)");
    EXPECT_TRUE(state->Calls("INQApiX2Y_Dev::Convert").empty());
}

TEST_F(StreamChainTest, TheContextsMonitorCancelsBetweenHops) {
    std::string bytes = "payload";
    std::unique_ptr<ICA_StreamReader> reader(Reader(bytes));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    CountingMonitor monitor(2);  // the check before the second hop cancels
    ctx->SetTaskMonitor(&monitor, false);
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, reader.get(), writer.get(),
                                        Json(R"({"XDocType":"CEB","YDocType":"PS"})")));
    EXPECT_EQ(Message(), "Convert cancelled");
    EXPECT_EQ(state->Calls("INQApiX2Y_Dev::Convert").size(), 1u);
    EXPECT_EQ(writer->GetLength(), 0);
    EXPECT_EQ(monitor.begins, 1);
    EXPECT_EQ(monitor.ends, 0);  // a cancelled task is not ended
    ctx->SetTaskMonitor(CreateEmptyTaskMonitor(), true);
}

class FileChainTest : public CtxHost {
public:
    const char* Converters() override { return R"([["CEB","HTML",[1]], ["HTML","PS",[1]]])"; }
};

TEST_F(FileChainTest, LeavesNoTemporaryFileBehind) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string out = (dir / "out.ps").string();
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr)) << Message();
    EXPECT_EQ(ReadFile(out), "[HTML>PS][CEB>HTML]payload");
    ASSERT_EQ(state->convertPaths.size(), 4u);  // in, temp; temp, out
    std::string temp = state->convertPaths[1];
    EXPECT_EQ(state->convertPaths[2], temp);
    EXPECT_EQ(std::filesystem::path(temp).extension(), ".HTML");
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(FileChainTest, AFailingMiddleHopReleasesEverything) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string out = (dir / "out.ps").string();
    state->failingConverter = "HTML>PS";
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr));
    EXPECT_EQ(Message(), "fixture converter HTML>PS failed");
    ASSERT_GE(state->convertPaths.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(state->convertPaths[1]));
    // A failing first hop never reaches the second.
    state->Reset();
    state->failingConverter = "CEB>HTML";
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr));
    EXPECT_EQ(state->Calls("INQApiX2Y_Dev::Convert").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(state->convertPaths[1]));
}

constexpr const char* kNoStreamPath =
    "Cannot find convert path: no converter, nor chain of converters, turns CEB (stream) into PS (stream)";

class CacheTest : public CtxHost {
public:
    const char* Converters() override { return R"([["CEB","PS",[1]], ["SEP","PS",[4]], ["CEB","OPG",[4]]])"; }
    size_t Searches() { return static_cast<zod::api::NQApi_Impl*>(Dev())->ConvertGraph().SearchCount(); }
};

TEST_F(CacheTest, PathsAndTheirAbsenceAreCached) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string out = (dir / "out.ps").string();
    size_t before = Searches();
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr)) << Message();
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr));
    EXPECT_EQ(Searches(), before + 1);

    std::string bytes = "payload";
    std::unique_ptr<ICA_StreamReader> reader(Reader(bytes));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    auto param = [] { return Json(R"({"XDocType":"CEB","YDocType":"PS"})"); };
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, reader.get(), writer.get(), param()));
    EXPECT_EQ(Message(), kNoStreamPath);
    EXPECT_EQ(Searches(), before + 2);
    // A matching converter registered later does not change the cached answer.
    auto* late = new LateConverter(NQDOC_CEB, NQDOC_PS, NQ_CONVERT_STREAM_TO_STREAM);
    EXPECT_EQ(Dev()->RegisterInterface(late), 0x1000007);  // (CEB, PS) is taken by the plugin
    delete late;
    late = new LateConverter(NQDOC_OPG, NQDOC_PS, NQ_CONVERT_STREAM_TO_STREAM);
    ASSERT_EQ(Dev()->RegisterInterface(late), 0);
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, reader.get(), writer.get(), param()));
    EXPECT_EQ(Message(), kNoStreamPath);
    EXPECT_EQ(Searches(), before + 2);
    EXPECT_EQ(Dev()->UnregisterInterface(late), 0);
    delete late;
}

TEST_F(CacheTest, ACachedPathWhoseConverterWentAwayFailsAtThatHop) {
    std::string in = WriteFile("doc.ceb", "payload");
    std::string out = (dir / "out.ps").string();
    ASSERT_TRUE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr)) << Message();
    INQApi_DevInterface* converter = Dev()->GetX2YInterface(NQDOC_CEB, NQDOC_PS);
    ASSERT_EQ(Dev()->UnregisterInterface(converter), 0);  // the plugin still deletes it at unload
    EXPECT_FALSE(api->GetX2Y()->Convert(ctx, in.c_str(), out.c_str(), nullptr));
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000005);
    EXPECT_EQ(Message(), "Not support CEB to PS");
}

}  // namespace
