/*
 * Support code for the invoice plugin tests: sample lookup, a fresh temporary folder per call,
 * copying and reading ZIP entries through libzip, and the InvoiceHost fixture. SetUp starts the
 * library with the plugins, makes one context and fetches the DOM and invoice interfaces, and
 * TearDown stops them again. Open, MakeTextDocument and SaveAndReopen close whatever document the
 * context holds before opening the next, so each context has at most one open document at a time.
 */
#include "invoice_test_util.h"

#include <atomic>
#include <filesystem>
#include <memory>

#include <zip.h>

#include "api_host.h"

namespace invtest {

std::string SamplePath(const std::string& name) { return std::string(ZOD_SAMPLES_DIR) + "/ofd/" + name; }
bool HaveSample(const std::string& name) { return std::filesystem::exists(SamplePath(name)); }

std::string TempDir() {
    // The process id and a counter shared by all threads keep names apart both between calls in
    // one run and between test processes running at the same time.
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("zod_invoice_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir.string();
}

void ZipCopy(const std::string& src, const std::string& dst,
             const std::map<std::string, std::optional<std::string>>& replace) {
    int err = 0;
    zip_t* in = zip_open(src.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(in, nullptr);
    zip_t* out = zip_open(dst.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(out, nullptr);
    // Reserving room for every possible entry up front means push_back never reallocates, so the
    // pointers given to zip_source_buffer stay valid even for short strings held inline.
    std::vector<std::string> keep;  // the buffers must live until the archive is closed
    keep.reserve(static_cast<size_t>(zip_get_num_entries(in, 0)) + replace.size());
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        std::string name = zip_get_name(in, static_cast<zip_uint64_t>(i), 0);
        // Directory entries are skipped, so the copy holds files only.
        if (name.empty() || name.back() == '/') continue;
        auto it = replace.find(name);
        if (it != replace.end()) {
            // An empty optional drops the entry; names in replace that src lacks are never added,
            // since only src's entries are walked.
            if (!it->second) continue;
            keep.push_back(*it->second);
        } else {
            zip_stat_t st;
            zip_stat_index(in, static_cast<zip_uint64_t>(i), 0, &st);
            std::string bytes(static_cast<size_t>(st.size), '\0');
            zip_file_t* f = zip_fopen_index(in, static_cast<zip_uint64_t>(i), 0);
            ASSERT_NE(f, nullptr);
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
            keep.push_back(std::move(bytes));
        }
        // With freep 0 the source only points at the bytes; libzip reads them when zip_close
        // writes dst.
        zip_source_t* s = zip_source_buffer(out, keep.back().data(), keep.back().size(), 0);
        zip_file_add(out, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    ASSERT_EQ(zip_close(out), 0);
    // zip_discard closes the read-only source without writing anything back.
    zip_discard(in);
}

std::string ZipEntry(const std::string& path, const std::string& name) {
    int err = 0;
    zip_t* in = zip_open(path.c_str(), ZIP_RDONLY, &err);
    // Returns "" both when the archive does not open and when zip_stat finds no entry of that
    // name.
    if (!in) return "";
    std::string bytes;
    zip_stat_t st;
    if (zip_stat(in, name.c_str(), 0, &st) == 0) {
        bytes.resize(static_cast<size_t>(st.size));
        zip_file_t* f = zip_fopen(in, name.c_str(), 0);
        if (f) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_discard(in);
    return bytes;
}

void InvoiceHost::SetUp() {
    ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, ZOD_PLUGIN_DIR, api));
    ctx = api->NewContext(0);
    dom = api->GetDom();
    inv = api->GetInvoice();
    // Fails in SetUp when the invoice plugin did not load, rather than later inside a test's first
    // call.
    ASSERT_TRUE(inv->CheckSupportMethod(NQDOC_OFD, NQ_INVOICE_DATA)) << "invoice plugin not loaded";
}

void InvoiceHost::TearDown() { apihost::Stop(api, ctx); }

IG_Document* InvoiceHost::Open(const std::string& path) {
    // Any document still held by the context is closed before the next is opened.
    if (ctx->GetDocument()) ctx->Close();
    IG_Document* doc = dom->OpenFromFile(ctx, path.c_str(), nullptr);
    EXPECT_NE(doc, nullptr) << ctx->GetErrorMessage();
    if (doc) {
        EXPECT_EQ(doc->ParseDocument(), 0);
    }
    return doc;
}

IG_Document* InvoiceHost::MakeTextDocument(const std::string& path, const std::vector<PrintedText>& lines) {
    if (ctx->GetDocument()) ctx->Close();
    std::string error;
    EXPECT_TRUE(WriteTextDocument(dom, ctx, path, lines, &error)) << error;
    return Open(path);
}

IG_Document* InvoiceHost::SaveAndReopen(const std::string& path) {
    EXPECT_TRUE(dom->SaveAs(ctx, path.c_str(), nullptr)) << ctx->GetErrorMessage();
    return Open(path);
}

std::string InvoiceHost::FirstAttachment(IG_Document* doc, unsigned* id) {
    CCA_ObjArrayTemplate<G_AttachmentInfo> list = doc->Attachments();
    // Returns "" with *id untouched when there is no attachment; otherwise *id is set only if id
    // is non-null.
    if (list.GetSize() == 0) return "";
    std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateMemoryStreamWriter());
    EXPECT_TRUE(doc->ReadAttachment(list[0].attachID, w.get()));
    if (id) *id = list[0].attachID;
    return std::string(reinterpret_cast<const char*>(w->GetBuffer()), static_cast<size_t>(w->GetLength()));
}

std::string SourceOf(const G_InvoiceInfoData& d) {
    // Empty unless the extension's name is NQ_INVOICE_SOURCE_NAME; its valueType is then the
    // source word.
    return d.extention.name.str() == NQ_INVOICE_SOURCE_NAME ? d.extention.valueType.str() : "";
}

}  // namespace invtest
