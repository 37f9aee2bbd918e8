// The document context through the public API: opening in every form, saving in its four ways, closing,
// and the per-thread error records.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <zodedado/ig_taskmonitor.h>

#include "ctx_host.h"

namespace {

using ContextTest = CtxHost;

// Converts UTF-8 to UTF-16 through CCA_WString and reads the wide buffer as NQWChar up to its
// terminator.
std::u16string U16(const std::string& utf8) {
    CCA_WString w = CCA_StringConverter::utf8_to_unicode(utf8.c_str());
    return std::u16string(static_cast<const NQWChar*>(w));
}

// 2000 short-lived threads run one after another, and each leaves an error and an undrained
// warning behind. Every new thread must still start with code 0, an empty message and no warning.
TEST_F(ContextTest, FreshThreadsStartWithACleanErrorRecord) {
    // Threads one after another reuse kernel thread ids; none may see a dead thread's error or warning.
    int dirty = 0;
    for (int i = 0; i < 2000; ++i) {
        std::thread([&] {
            if (ctx->GetErrorCode() != 0 || *ctx->GetErrorMessage() || ctx->GetNextWarning()) ++dirty;
            ctx->SetError(NQ_ERR_INVALID_PARAM, "left behind");
            ctx->SetError(NQ_WARN_ALREADY_EXISTS, "undrained");
        }).join();
    }
    EXPECT_EQ(dirty, 0);
}

// The same file is opened by a narrow and by a wide path. In both cases the fixture logs "w:" plus
// the UTF-8 path, so the wide form is converted before it reaches the plugin. Close must clear the
// document and release every fixture object.
TEST_F(ContextTest, OpensAFileInBothPathFormsAndCloses) {
    std::string path = WriteFile("doc.ceb", "payload");
    for (bool wide : {false, true}) {
        std::u16string w = U16(path);
        IG_Document* doc =
            wide ? ctx->OpenFromFile(w.c_str(), nullptr) : ctx->OpenFromFile(path.c_str(), nullptr);
        ASSERT_NE(doc, nullptr) << Message();
        EXPECT_EQ(doc->DocType(), NQDOC_CEB);
        EXPECT_EQ(ctx->GetDocument(), doc);
        EXPECT_EQ(doc->PageCount(), 3);
        auto opened = state->Calls("INQApiDom_Dev::OpenFromFile");
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().ctx, ctx);
        EXPECT_EQ(opened.back().args[0], "w:" + path);
        EXPECT_TRUE(ctx->Close());
        EXPECT_EQ(ctx->GetDocument(), nullptr);
        EXPECT_EQ(state->liveObjects, 0);
    }
}

// No format matches ".unknown", so only the DocType member decides the type. Pages goes on to the
// fixture, which reports 5 pages.
TEST_F(ContextTest, DocTypeMemberWinsOverTheExtension) {
    std::string path = WriteFile("doc.unknown", "payload");
    ASSERT_NE(ctx->OpenFromFile(path.c_str(), Json(R"({"DocType":"SEP","Pages":5})")), nullptr) << Message();
    EXPECT_EQ(ctx->GetDocument()->DocType(), NQDOC_SEP);
    EXPECT_EQ(ctx->GetDocument()->PageCount(), 5);
}

// One refused open: a label, the call to make, and the exact code and message expected afterwards.
struct OpenFailure {
    const char* what;
    std::function<IG_Document*(ContextTest*)> open;
    int32_t code;
    std::string message;
};

// Each case must return null, leave no document and no live fixture objects, and set exactly the
// stated code and message. Where a system call failed, the message ends with the system's reason
// in parentheses.
TEST_F(ContextTest, RefusesBadOpensWithCodeAndMessage) {
    std::string good = WriteFile("doc.ceb", "payload");
    std::string unknown = WriteFile("doc.xyz", "plain words that match no format");
    std::string pdf = WriteFile("doc.pdf", "%PDF-1.7 fake portable document");
    // The invalid UTF-8 byte is legal in a Linux file name, so the file really exists and only the
    // encoding check can refuse it.
    std::string badUtf8 = (dir / "bad\xff.ceb").string();
    std::ofstream(badUtf8) << "payload";
    std::vector<OpenFailure> cases = {
        {"null UTF-8 path",
         [](ContextTest* t) { return t->ctx->OpenFromFile(static_cast<const char*>(nullptr), nullptr); },
         0x2000002, "File path(nullptr) is incorrect"},
        {"null UTF-16 path",
         [](ContextTest* t) { return t->ctx->OpenFromFile(static_cast<const NQWChar*>(nullptr), nullptr); },
         0x2000002, "File path(nullptr) is incorrect"},
        {"missing file",
         [&](ContextTest* t) { return t->ctx->OpenFromFile((t->dir / "none.ceb").c_str(), nullptr); },
         0x2000002, "File path(" + (dir / "none.ceb").string() + ") is incorrect: no such file (No such file or directory)"},
        {"missing UTF-16 file",
         [&](ContextTest* t) {
             return t->ctx->OpenFromFile(U16((t->dir / "none.ceb").string()).c_str(), nullptr);
         },
         0x2000002, "File path(" + (dir / "none.ceb").string() + ") is incorrect: no such file (No such file or directory)"},
        {"a directory", [&](ContextTest* t) { return t->ctx->OpenFromFile(t->dir.c_str(), nullptr); },
         0x2000002, "File path(" + dir.string() + ") is incorrect: it is a directory"},
        {"a directory as UTF-16",
         [&](ContextTest* t) { return t->ctx->OpenFromFile(U16(t->dir.string()).c_str(), nullptr); },
         0x2000002, "File path(" + dir.string() + ") is incorrect: it is a directory"},
        {"a file below a file",
         [&](ContextTest* t) { return t->ctx->OpenFromFile((good + "/x.ceb").c_str(), nullptr); }, 0x2000002,
         "File path(" + good + "/x.ceb) is incorrect: no such file (Not a directory)"},
        {"invalid UTF-8", [&](ContextTest* t) { return t->ctx->OpenFromFile(badUtf8.c_str(), nullptr); },
         0x2000002, "File path(" + badUtf8 + ") is not valid utf8 encoded"},
        {"array param", [&](ContextTest* t) { return t->ctx->OpenFromFile(good.c_str(), Json("[1,2]")); },
         0x2000002, "Invalid jsonType(array), expect a object"},
        {"string param", [&](ContextTest* t) { return t->ctx->OpenFromFile(good.c_str(), Json("\"x\"")); },
         0x2000002, "Invalid jsonType(string), expect a object"},
        {"unknown type", [&](ContextTest* t) { return t->ctx->OpenFromFile(unknown.c_str(), nullptr); },
         0x2000005, "Document type is unknown"},
        {"no DOM plugin", [&](ContextTest* t) { return t->ctx->OpenFromFile(pdf.c_str(), nullptr); },
         0x2000005, "Absent plugin interface, interfaceType(DOM), docType(PDF)"},
        {"plugin refuses",
         [&](ContextTest* t) { return t->ctx->OpenFromFile(t->WriteFile("f.ceb", "FAIL").c_str(), nullptr); },
         0x2000002, "fixture cannot open this content"},
        {"null reader", [](ContextTest* t) { return t->ctx->OpenFromStream(nullptr, true, nullptr); },
         0x2000002, "OpenFromStream error , streamreader is null ."},
        {"empty buffer", [](ContextTest* t) { return t->ctx->OpenFromBuffer(nullptr, 10, 0, nullptr); },
         0x2000002, "Buffer is empty"},
    };
    // The pipe case is added only when mkfifo succeeds.
    std::string fifo = (dir / "pipe.ceb").string();
    if (mkfifo(fifo.c_str(), 0600) == 0)
        cases.push_back({"a pipe", [&](ContextTest* t) { return t->ctx->OpenFromFile(fifo.c_str(), nullptr); },
                         0x2000002, "File path(" + fifo + ") is incorrect: not a regular file"});
    // The superuser reads any file, so an unreadable one exists for other users only.
    std::string locked = WriteFile("locked.ceb", "payload");
    // chmod to 0 removes every permission. The case is skipped for the superuser, or when chmod
    // fails.
    if (geteuid() != 0 && chmod(locked.c_str(), 0) == 0)
        cases.push_back({"an unreadable file",
                         [&](ContextTest* t) { return t->ctx->OpenFromFile(locked.c_str(), nullptr); }, 0x2000002,
                         "File path(" + locked + ") is incorrect: not readable (Permission denied)"});
    // SCOPED_TRACE labels every failure with the case's name.
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.open(this), nullptr);
        EXPECT_EQ(ctx->GetErrorCode(), c.code);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(ctx->GetDocument(), nullptr);
        EXPECT_EQ(state->liveObjects, 0);
    }
}

// While a document is open, every way of getting a new one is refused with the same code and
// message, and the open document stays. ExtractDocument is refused even when the source is the
// open document itself.
TEST_F(ContextTest, EveryOpenRefusesWhileADocumentIsOpen) {
    ASSERT_NE(OpenFake(), nullptr);
    IG_Document* open = ctx->GetDocument();
    std::string path = WriteFile("other.ceb", "x");
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    // Allocated with malloc because the open below passes flag 1, so the refusal releases it with
    // free.
    auto* buffer = static_cast<uint8_t*>(malloc(4));
    std::vector<std::function<IG_Document*()>> opens = {
        [&] { return ctx->OpenFromFile(path.c_str(), nullptr); },
        [&] { return ctx->OpenFromBuffer(buffer, 4, 1, nullptr); },  // released by the refusal
        [&] { return ctx->OpenFromStream(reader.get(), false, nullptr); },
        [&] { return ctx->CreateDocument(writer.get(), nullptr); },
        [&] { return ctx->CreateDocument(path.c_str(), nullptr); },
        [&] { return ctx->ExtractDocument(open, nullptr); },
    };
    for (size_t i = 0; i < opens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opens[i](), nullptr);
        EXPECT_EQ(ctx->GetErrorCode(), 0x2000007);
        EXPECT_STREQ(ctx->GetErrorMessage(), "Document already exists");
        EXPECT_EQ(ctx->GetDocument(), open);
    }
}

// Each successful open is closed right away, so the release chosen by the flag happens at that
// Close. Opens with "FAIL" content are refused, and their buffers must already be released.
TEST_F(ContextTest, OpenFromBufferReleasesMemoryByItsFlag) {
    const char text[] = "payload";
    auto param = [] { return Json(R"({"DocType":"CEB"})"); };
    // 0: the caller keeps the memory.
    std::vector<uint8_t> kept(text, text + sizeof text);
    ASSERT_NE(ctx->OpenFromBuffer(kept.data(), kept.size(), 0, param()), nullptr) << Message();
    EXPECT_TRUE(ctx->Close());
    // 1: free(), 2: delete[] at Close (ASan reports a leak or a mismatch otherwise).
    auto* m = static_cast<uint8_t*>(malloc(sizeof text));
    memcpy(m, text, sizeof text);
    ASSERT_NE(ctx->OpenFromBuffer(m, sizeof text, 1, param()), nullptr);
    EXPECT_TRUE(ctx->Close());
    auto* n = new uint8_t[sizeof text];
    memcpy(n, text, sizeof text);
    ASSERT_NE(ctx->OpenFromBuffer(n, sizeof text, 2, param()), nullptr);
    EXPECT_TRUE(ctx->Close());
    // A failed open releases at once.
    auto* f = static_cast<uint8_t*>(malloc(4));
    memcpy(f, "FAIL", 4);
    EXPECT_EQ(ctx->OpenFromBuffer(f, 4, 1, param()), nullptr);
    auto* g = new uint8_t[4];
    memcpy(g, "FAIL", 4);
    EXPECT_EQ(ctx->OpenFromBuffer(g, 4, 2, param()), nullptr);
    // An unknown flag is recorded, the open goes on, and the memory stays the caller's.
    ASSERT_NE(ctx->OpenFromBuffer(kept.data(), kept.size(), 5, param()), nullptr);
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000002);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Free flag is unknown");
    EXPECT_TRUE(ctx->Close());
}

// When the reader is not handed over, the unique_ptr keeps owning it. When it is handed over with
// true, Close deletes it.
TEST_F(ContextTest, OpenFromStreamKeepsOrTakesTheReader) {
    std::string path = WriteFile("doc.ceb", "payload");
    auto param = [] { return Json(R"({"DocType":"CEB"})"); };
    std::unique_ptr<ICA_StreamReader> borrowed(ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0));
    ASSERT_NE(ctx->OpenFromStream(borrowed.get(), false, param()), nullptr) << Message();
    EXPECT_TRUE(ctx->Close());
    ICA_StreamReader* given = ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0);
    ASSERT_NE(ctx->OpenFromStream(given, true, param()), nullptr);
    EXPECT_TRUE(ctx->Close());  // deletes `given`
    // On failure the caller keeps the reader even when it offered it.
    std::string failing = WriteFile("f.ceb", "FAIL");
    std::unique_ptr<ICA_StreamReader> refused(ICA_StreamReader::CreateFileStreamReader(failing.c_str(), 0));
    // After a refusal the unique_ptr still owns the reader, so the same reader can be offered
    // again. Without DocType the type must come from the content, and "FAIL" matches no format.
    EXPECT_EQ(ctx->OpenFromStream(refused.get(), true, param()), nullptr);
    EXPECT_EQ(ctx->OpenFromStream(refused.get(), true, nullptr), nullptr);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Document type is unknown");
}

// Save and SaveAs are forwarded to the plugin's DOM methods with the caller's parameters.
// SaveToFile and SaveToStream write the document's bytes, here "saved bytes", to a new file or to
// the writer. None of the four may leave an error code.
TEST_F(ContextTest, SavesInItsFourWays) {
    ASSERT_NE(OpenFake("saved bytes"), nullptr);
    NQSharedPtr<NQJson> param = Json(R"({"Level":1})");
    EXPECT_TRUE(ctx->Save(param));
    // CtxTexts renders arguments the way the fixture logs them, so this checks that the parameter
    // object is passed on unchanged.
    EXPECT_EQ(state->Calls("INQApiDom_Dev::Save").back().args, CtxTexts(param));
    std::string as = (dir / "as.ceb").string();
    EXPECT_TRUE(ctx->SaveAs(as.c_str(), param));
    EXPECT_TRUE(ctx->SaveAs(U16(as).c_str(), param));
    // Both path forms reach the plugin. front() is the narrow call, logged with "w:" and the UTF-8
    // path.
    EXPECT_EQ(state->Calls("INQApiDom_Dev::SaveAs").size(), 2u);
    EXPECT_EQ(state->Calls("INQApiDom_Dev::SaveAs").front().args[0], "w:" + as);
    std::string copy = (dir / "copy.ceb").string();
    EXPECT_TRUE(ctx->SaveToFile(copy.c_str(), param));
    EXPECT_EQ(ReadFile(copy), "saved bytes");
    EXPECT_TRUE(ctx->SaveToFile(U16(copy).c_str(), param));
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    EXPECT_TRUE(ctx->SaveToStream(writer.get(), param));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(writer->GetBuffer()), writer->GetLength()),
              "saved bytes");
    EXPECT_EQ(ctx->GetErrorCode(), 0);
}

// Save problems are reported as warnings: the code is 0x1000010, the text goes to the warning list
// and the error message stays empty.
TEST_F(ContextTest, SaveRefusalsAreWarnings) {
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    // With no document open, Save returns false with the warning "Document not open".
    EXPECT_FALSE(ctx->Save(nullptr));
    EXPECT_EQ(ctx->GetErrorCode(), 0x1000010);
    EXPECT_STREQ(ctx->GetNextWarning(), "Document not open");
    ASSERT_NE(OpenFake(), nullptr);
    struct Case {
        std::function<bool()> save;
        const char* warning;
    };
    std::vector<Case> cases = {
        {[&] { return ctx->SaveAs(static_cast<const char*>(nullptr), nullptr); },
         "Invalid filepath(nullptr)"},
        {[&] { return ctx->SaveAs("", nullptr); }, "Invalid filepath()"},
        {[&] { return ctx->SaveToFile(static_cast<const NQWChar*>(nullptr), nullptr); },
         "Invalid filepath(nullptr)"},
        {[&] { return ctx->SaveToFile(u"", nullptr); }, "Invalid filepath()"},
        {[&] { return ctx->SaveToFile("bad\xff", nullptr); }, "Filepath(bad\xff) is not valid utf8 encoded"},
        {[&] { return ctx->SaveToStream(nullptr, nullptr); }, "Invalid streamwriter"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.save());
        EXPECT_EQ(ctx->GetErrorCode(), 0x1000010);
        // LastWarning drains the list, so each case reads only its own warning.
        EXPECT_EQ(LastWarning(), c.warning);
        EXPECT_STREQ(ctx->GetErrorMessage(), "");
    }
    // SetSupportMethod turns off one CEB DOM method by its code. Each code is paired with the save
    // call it blocks and is switched back on after the check.
    INQApi_DevInterface* dom = DevInterface(NQ_ITF_DOM, NQDOC_CEB);
    struct Method {
        unsigned char code;
        std::function<bool()> save;
        const char* warning;
    };
    std::vector<Method> methods = {
        {6, [&] { return ctx->Save(nullptr); }, "The interface of CEB not support the method(Save)"},
        {7, [&] { return ctx->SaveAs((dir / "a.ceb").c_str(), nullptr); },
         "The interface of CEB not support the method(SaveAs)"},
        {8, [&] { return ctx->SaveToFile((dir / "a.ceb").c_str(), nullptr); },
         "The interface of CEB not support the method(SaveToFile)"},
        {9, [&] { return ctx->SaveToStream(writer.get(), nullptr); },
         "The interface of CEB not support the method(SaveToStream)"},
    };
    // The call log must not grow, so an unsupported method is refused before anything is called in
    // the plugin.
    size_t before = state->calls.size();
    for (const Method& m : methods) {
        dom->SetSupportMethod(m.code, false);
        EXPECT_FALSE(m.save());
        EXPECT_EQ(ctx->GetErrorCode(), 0x1000010);
        EXPECT_EQ(LastWarning(), m.warning);
        dom->SetSupportMethod(m.code, true);
    }
    EXPECT_EQ(state->calls.size(), before);  // nothing reached the plugin
}

// Closing with nothing open returns true and leaves only a warning. A close the plugin refuses
// returns false and keeps the document, so a later Close can still release it.
TEST_F(ContextTest, CloseWithoutDocumentWarnsAndARefusedCloseKeepsTheDocument) {
    EXPECT_TRUE(ctx->Close());
    EXPECT_EQ(ctx->GetErrorCode(), 0x100000a);
    EXPECT_STREQ(ctx->GetNextWarning(), "Document not open");
    EXPECT_STREQ(ctx->GetErrorMessage(), "");
    ASSERT_NE(OpenFake(), nullptr);
    state->refuseClose = true;
    EXPECT_FALSE(ctx->Close());
    EXPECT_NE(ctx->GetDocument(), nullptr);
    state->refuseClose = false;
    EXPECT_TRUE(ctx->Close());
}

// DestroyContext must release the open document even when the plugin refuses to close it, leaving
// no live fixture objects in either run.
TEST_F(ContextTest, DestroyingAContextReleasesItsOpenDocument) {
    std::string path = WriteFile("doc.ceb", "payload");
    for (bool refuse : {false, true}) {
        INQApiContext* other = api->NewContext(0);
        ASSERT_NE(other->OpenFromFile(path.c_str(), nullptr), nullptr);
        EXPECT_GT(state->liveObjects, 0);
        state->refuseClose = refuse;
        api->DestroyContext(other);
        EXPECT_EQ(state->liveObjects, 0);
    }
    // Switched back off, so TearDown's Close on the main context is not refused.
    state->refuseClose = false;
}

// Both forms of CreateDocument pass the caller's parameters to the plugin as given, and the
// fixture always makes an OFD document.
TEST_F(ContextTest, CreateDocumentPassesTheCallersParameters) {
    NQSharedPtr<NQJson> param = Json(R"({"Title":"new"})");
    std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
    IG_Document* doc = ctx->CreateDocument(writer.get(), param);
    ASSERT_NE(doc, nullptr) << Message();
    EXPECT_EQ(doc->DocType(), NQDOC_OFD);
    EXPECT_EQ(state->Calls("INQApiDom_Dev::CreateDocument").back().args, CtxTexts(writer.get(), param));
    EXPECT_TRUE(ctx->Close());
    std::string path = (dir / "new.ofd").string();
    ASSERT_NE(ctx->CreateDocument(path.c_str(), param), nullptr);
    EXPECT_EQ(state->Calls("INQApiDom_Dev::CreateDocument").back().args,
              (std::vector<std::string>{"w:" + path, CtxText(param)}));
    EXPECT_TRUE(ctx->Close());
    // Refusals.
    EXPECT_EQ(ctx->CreateDocument(static_cast<ICA_StreamWriter*>(nullptr), param), nullptr);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Invalid streamwriter");
    EXPECT_EQ(ctx->CreateDocument("bad\xff", param), nullptr);
    EXPECT_EQ(ctx->GetErrorCode(), 0x1000010);
    EXPECT_STREQ(ctx->GetNextWarning(), "Filepath(bad\xff) is not valid utf8 encoded");
    EXPECT_EQ(ctx->CreateDocument(path.c_str(), Json("[]")), nullptr);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Invalid jsonType(array), expect a object");
}

// ExtractDocument accepts only an OFD source. A CEB source gives "Document type is CEB" and a null
// source sets the code. Once the main context holds an OFD document, the other context gets a
// document of its own from it.
TEST_F(ContextTest, ExtractDocumentNeedsAnOfdSource) {
    ASSERT_NE(OpenFake(), nullptr);
    INQApiContext* other = api->NewContext(0);
    EXPECT_EQ(other->ExtractDocument(ctx->GetDocument(), nullptr), nullptr);
    EXPECT_STREQ(other->GetErrorMessage(), "Document type is CEB");
    EXPECT_EQ(other->ExtractDocument(nullptr, nullptr), nullptr);
    EXPECT_EQ(other->GetErrorCode(), 0x2000002);
    // Closing frees the main context so the OFD file can be opened.
    ctx->Close();
    std::string path = WriteFile("doc.ofd", "ofd bytes");
    ASSERT_NE(ctx->OpenFromFile(path.c_str(), nullptr), nullptr);
    IG_Document* extracted = other->ExtractDocument(ctx->GetDocument(), nullptr);
    ASSERT_NE(extracted, nullptr) << other->GetErrorMessage();
    EXPECT_EQ(other->GetDocument(), extracted);
    EXPECT_TRUE(other->Close());
    // `other` must be destroyed here because TearDown only handles ctx.
    api->DestroyContext(other);
}

TEST_F(ContextTest, SmallAccessors) {
    // GetCreateParam returns the value given to NewContext in SetUp.
    EXPECT_EQ(ctx->GetCreateParam(), 1234);
    EXPECT_EQ(ctx->GetApi(), Dev());
    ctx->SetUserData(99);
    EXPECT_EQ(ctx->GetUserData(), 99);
    IG_TaskMonitor* monitor = ctx->GetTaskMonitor();
    ASSERT_NE(monitor, nullptr);
    // A null monitor is ignored and the built-in one stays.
    ctx->SetTaskMonitor(nullptr, true);
    EXPECT_EQ(ctx->GetTaskMonitor(), monitor);
    IG_TaskMonitor* mine = CreateEmptyTaskMonitor();
    ctx->SetTaskMonitor(mine, true);  // the owned empty one goes; the context deletes `mine` at the end
    EXPECT_EQ(ctx->GetTaskMonitor(), mine);
    // With no document open SelectDocument returns null. With one open it returns that document
    // for index 0 and for 7 alike.
    EXPECT_EQ(ctx->SelectDocument(0, -1), nullptr);
    ASSERT_NE(OpenFake(), nullptr);
    EXPECT_EQ(ctx->SelectDocument(0, -1), ctx->GetDocument());
    EXPECT_EQ(ctx->SelectDocument(7, -1), ctx->GetDocument());
}

// The first two records go to the warning list in order, while "failed" sets the code and message.
// GetNextWarning walks that list with a cursor.
TEST_F(ContextTest, ErrorRecordKeepsWarningsInOrder) {
    ctx->SetError(0x1000010, "first");
    ctx->SetErrorFormat(0x1000010, "second %d", 2);
    ctx->SetError(0x2000002, "failed");
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000002);
    EXPECT_STREQ(ctx->GetErrorMessage(), "failed");
    EXPECT_STREQ(ctx->GetNextWarning(), "first");
    // Every SetError moves the cursor back to the start.
    ctx->SetError(0x2000005, nullptr);
    EXPECT_STREQ(ctx->GetErrorMessage(), "");
    EXPECT_STREQ(ctx->GetNextWarning(), "first");
    EXPECT_STREQ(ctx->GetNextWarning(), "second 2");
    // Past the end the cursor gives null, and reading to the end empties the list, so later calls
    // stay null.
    EXPECT_EQ(ctx->GetNextWarning(), nullptr);
    EXPECT_EQ(ctx->GetNextWarning(), nullptr);  // the list is empty now
    ctx->SetErrorDetail("more");
    EXPECT_STREQ(ctx->GetErrorDetail(), "more");
    // A null detail reads back as an empty string, not as null.
    ctx->SetErrorDetail(nullptr);
    EXPECT_STREQ(ctx->GetErrorDetail(), "");
    // Formatted text is cut at 10,239 bytes; run-time text in the arguments is never interpreted.
    std::string big(20000, 'x');
    // 20000 bytes in give 10239 bytes of message.
    ctx->SetErrorFormat(0x2000002, "%s", big.c_str());
    EXPECT_EQ(strlen(ctx->GetErrorMessage()), 10239u);
    // "%s%n%d" arrives as an argument, so it is copied as plain text and never used as a format.
    ctx->SetErrorFormat(0x2000002, "path(%s)", "%s%n%d");
    EXPECT_STREQ(ctx->GetErrorMessage(), "path(%s%n%d)");
    // A null format leaves an empty message.
    ctx->SetErrorFormat(0x2000002, nullptr);
    EXPECT_STREQ(ctx->GetErrorMessage(), "");
}

}  // namespace
