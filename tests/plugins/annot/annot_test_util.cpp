/*
 * Helpers for the annotation plugin tests: they build small OFD packages as ZIP bytes, read the
 * entries back, do plain file I/O, and provide a gtest fixture that starts the API host with the
 * plugin directory. MakePackage declares font ID 4 in PublicRes.xml, and every TextObject uses
 * that font. SetUp must succeed before any open call. OpenBytes or OpenFile then leaves one
 * document in the context, Reopen sends it through memory and back, and TearDown closes whatever
 * is still open before it destroys the context and the API.
 */
#include "annot_test_util.h"

#include <zip.h>

#include <fstream>
#include <sstream>

#include "api_host.h"

namespace annottest {

// Parses text with the library's JSON factory. The header's default of "{}" gives an empty object
// that callers fill with Set calls.
NQSharedPtr<NQJson> Json(const std::string& text) { return NQJsonFactory::ParseJsonString(text.c_str()); }

std::map<std::string, std::string> Entries(const ofd::Bytes& bytes) {
    std::map<std::string, std::string> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!z) {
        // zip_open_from_source takes ownership of the source only when it succeeds, so on failure
        // the source is freed here. The failure is recorded without stopping the test, and the
        // test then sees an empty map.
        if (src) zip_source_free(src);
        ADD_FAILURE() << "not a ZIP package";
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        // An entry whose stat fails is left out. An entry that stats but cannot be opened stays in
        // the map as st.size zero bytes.
        if (zip_stat_index(z, i, 0, &st) != 0) continue;
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, i, 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        // An entry whose name is already in the map replaces the earlier one.
        out[st.name] = data;
    }
    zip_close(z);
    return out;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string TextObject(unsigned id, const std::string& boundary, double size, const std::string& text,
                       double x, const std::string& color) {
    std::ostringstream s;
    // Font 4 is the only font MakePackage declares. The baseline Y is 0.9 of the size, so size 5
    // gives Y 4.5 inside the box.
    s << "<ofd:TextObject ID=\"" << id << "\" Boundary=\"" << boundary << "\" Font=\"4\" Size=\"" << size
      << "\"><ofd:FillColor Value=\"" << color << "\"/><ofd:TextCode X=\"" << x << "\" Y=\"" << size * 0.9
      << "\">" << text << "</ofd:TextCode></ofd:TextObject>";
    return s.str();
}

ofd::Bytes MakePackage(const std::vector<std::string>& bodies, const std::string& documentTail,
                       const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string pages;
    std::vector<std::pair<std::string, std::string>> parts;
    for (size_t i = 0; i < bodies.size(); ++i)
        pages += "<ofd:Page ID=\"" + std::to_string(10 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                 "/Content.xml\"/>";
    parts.push_back({"OFD.xml", ofdtest::OfdXml()});
    parts.push_back({"Doc_0/Document.xml", ofdtest::DocumentXml(pages, "", documentTail)});
    parts.push_back(
        {"Doc_0/PublicRes.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" "
         "BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"4\" FontName=\"SimSun\" FamilyName=\"SimSun\"/>"
         "</ofd:Fonts></ofd:Res>"});
    for (size_t i = 0; i < bodies.size(); ++i)
        parts.push_back(
            {"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", ofdtest::PageXml(bodies[i])});
    // Extra parts come last and are not checked against the names already added.
    for (const auto& e : extra) parts.push_back(e);
    return ofdtest::MakeZip(parts);
}

void PluginHost::SetUp() {
    // A fatal failure here ends SetUp with ctx still null, so TearDown skips closing the document
    // and destroying the context.
    ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, ZOD_PLUGIN_DIR, api));
    ASSERT_TRUE(api->GetAnnot()->CheckSupportMethod(NQDOC_OFD, NQ_ANNOT_ADDTEXTWATERMARK))
        << "annot plugin not loaded";
    ctx = api->NewContext(0);
    dom = api->GetDom();
    annot = api->GetAnnot();
    dir = ofdtest::TempDir();
}

void PluginHost::TearDown() {
    if (ctx) {
        CloseDocument();
        api->DestroyContext(ctx);
    }
    NQApi_Destroy(api);
}

IG_Document* PluginHost::OpenBytes(const ofd::Bytes& bytes) {
    // The bytes are held in the fixture's buffer, which lives as long as the test. The pointer
    // given to OpenFromBuffer therefore does not depend on the argument, which is often a
    // temporary such as OpenBytes(Template()).
    buffer = bytes;
    NQSharedPtr<NQJson> p = Json();
    p->SetString("DocType", "OFD");
    IG_Document* doc = dom->OpenFromBuffer(ctx, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, p);
    if (doc) doc->ParseDocument();
    return doc;
}

IG_Document* PluginHost::OpenFile(const std::string& path) {
    IG_Document* doc = dom->OpenFromFile(ctx, path.c_str(), NQSharedPtr<NQJson>());
    if (doc) doc->ParseDocument();
    return doc;
}

ofd::Bytes PluginHost::SaveToMemory() {
    std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateMemoryStreamWriter());
    EXPECT_TRUE(dom->SaveToStream(ctx, w.get(), Json())) << Error();
    // The bytes are copied out of the writer before the unique_ptr frees it at return.
    return ofd::Bytes(w->GetBuffer(), w->GetBuffer() + w->GetLength());
}

IG_Document* PluginHost::Reopen() {
    // Saving must come first, because SaveToStream works on the document that CloseDocument then
    // drops.
    ofd::Bytes saved = SaveToMemory();
    CloseDocument();
    return OpenBytes(saved);
}

void PluginHost::CloseDocument() {
    // The close happens only when a document is open, so TearDown can run after a test has already
    // closed its document.
    if (ctx->GetDocument()) dom->Close(ctx);
}

NQSharedPtr<NQJson> PluginHost::Query(const std::string& param) {
    NQSharedPtr<NQJson> found;
    // count starts at -1, so a result returned without count being set fails the size check below.
    int32_t count = -1;
    EXPECT_TRUE(annot->QueryAnnots(ctx, Json(param), found, count)) << Error();
    // A null result counts as no annotations and gives an empty array instead.
    if (!found) return Json("[]");
    EXPECT_EQ(count, found->Size());
    return found;
}

std::string PluginHost::Error() const {
    std::ostringstream s;
    s << std::hex << "0x" << ctx->GetErrorCode() << ": " << ctx->GetErrorMessage();
    return s.str();
}

}  // namespace annottest
