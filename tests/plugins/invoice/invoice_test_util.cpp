#include "invoice_test_util.h"

#include <atomic>
#include <filesystem>
#include <memory>

#include <zip.h>

namespace invtest {

std::string SamplePath(const std::string& name) { return std::string(ZOD_SAMPLES_DIR) + "/ofd/" + name; }
bool HaveSample(const std::string& name) { return std::filesystem::exists(SamplePath(name)); }

std::string TempDir() {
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
    std::vector<std::string> keep;  // the buffers must live until the archive is closed
    keep.reserve(static_cast<size_t>(zip_get_num_entries(in, 0)) + replace.size());
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        std::string name = zip_get_name(in, static_cast<zip_uint64_t>(i), 0);
        if (name.empty() || name.back() == '/') continue;
        auto it = replace.find(name);
        if (it != replace.end()) {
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
        zip_source_t* s = zip_source_buffer(out, keep.back().data(), keep.back().size(), 0);
        zip_file_add(out, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    ASSERT_EQ(zip_close(out), 0);
    zip_discard(in);
}

std::string ZipEntry(const std::string& path, const std::string& name) {
    int err = 0;
    zip_t* in = zip_open(path.c_str(), ZIP_RDONLY, &err);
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

std::vector<PrintedText> PlainInvoiceLines() {
    std::vector<PrintedText> lines = {
        {"电子发票（普通发票）", 60, 8, 90, 7},
        {"开票日期：", 150, 17, 16, 3.2f},
        {"2024年03月15日", 167, 17, 30, 3.2f},
        {"购", 5.5f, 32, 3.5f, 3.3f},
        {"买", 5.5f, 36, 3.5f, 3.3f},
        {"方", 5.5f, 40, 3.5f, 3.3f},
        {"名称：", 11, 33, 10, 3.3f},
        {"测试采购单位", 22, 33, 40, 3.3f},
        {"纳税人识别号：", 11, 44, 22, 3.3f},
        {"91110108690017781B", 35, 44, 35, 3.3f},
        {"销", 106, 32, 3.5f, 3.3f},
        {"售", 106, 36, 3.5f, 3.3f},
        {"方", 106, 40, 3.5f, 3.3f},
        {"名称：", 111, 33, 10, 3.3f},
        {"测试销售单位", 122, 33, 40, 3.3f},
        {"纳税人识别号：", 111, 44, 22, 3.3f},
        {"91460300MAA92DJN95", 135, 44, 35, 3.3f},
        {"项目名称", 15, 53, 15, 3.3f},
        {"数量", 92, 53, 8, 3.3f},
        {"单价", 117, 53, 8, 3.3f},
        {"金额", 143, 53, 8, 3.3f},
        {"税率/征收率", 157, 53, 20, 3.3f},
        {"税额", 194, 53, 8, 3.3f},
        {"*测试服务*服务费", 5, 58, 35, 3.3f},
        {"2", 92, 58, 5, 3.3f},
        {"50", 117, 58, 5, 3.3f},
        {"100.00", 140, 58, 12, 3.3f},
        {"6%", 160, 58, 6, 3.3f},
        {"6.00", 194, 58, 9, 3.3f},
        {"合", 20, 92, 3.5f, 3.3f},
        {"计", 36, 92, 3.5f, 3.3f},
        {"¥100.00", 140, 92, 14, 3.3f},
        {"¥6.00", 192, 92, 11, 3.3f},
        {"价税合计（大写）", 16, 98, 27, 3.3f},
        {"壹佰零陆圆整", 60, 98, 30, 3.3f},
        {"（小写）", 143, 98, 12, 3.3f},
        {"¥106.00", 156, 98, 14, 3.3f},
        {"开票人：", 19, 129, 12, 3.3f},
        {"测试员", 32, 129, 10, 3.3f},
    };
    // "发票号码：" split into one object per character, then the number.
    const char* chars[] = {"发", "票", "号", "码", "："};
    for (int i = 0; i < 5; ++i) lines.push_back({chars[i], 150.0f + 3.3f * i, 11, 3.2f, 3.2f});
    lines.push_back({"24112000000012345678", 167, 11, 38, 3.2f});
    return lines;
}

std::vector<PrintedText> SplitIntoCharacters(const std::vector<PrintedText>& lines) {
    std::vector<PrintedText> out;
    for (const PrintedText& l : lines) {
        std::vector<std::string> chars;
        for (size_t i = 0; i < l.text.size();) {
            unsigned char c = static_cast<unsigned char>(l.text[i]);
            size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            chars.push_back(l.text.substr(i, n));
            i += n;
        }
        float step = l.w / static_cast<float>(chars.size());
        for (size_t i = 0; i < chars.size(); ++i)
            out.push_back({chars[i], l.x + step * static_cast<float>(i), l.y, step, l.h});
    }
    return out;
}

void InvoiceHost::SetUp() {
    api = NQApi_Create(&logger);
    ASSERT_NE(api, nullptr);
    NQSharedPtr<NQJson> init = NQJsonFactory::CreateObject();
    init->SetString("APIDirPath", ZOD_LIB_DIR);
    init->SetString("PluginDir", ZOD_PLUGIN_DIR);
    NQSharedPtr<NQJson> result = api->Init(init);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetInt("ErrorCode", -1), 0) << result->GetString("ErrorMessage", "").str();
    ctx = api->NewContext(0);
    dom = api->GetDom();
    inv = api->GetInvoice();
    ASSERT_TRUE(inv->CheckSupportMethod(NQDOC_OFD, NQ_INVOICE_DATA)) << "invoice plugin not loaded";
}

void InvoiceHost::TearDown() {
    if (ctx) {
        ctx->Close();
        api->DestroyContext(ctx);
    }
    if (api) NQApi_Destroy(api);
}

IG_Document* InvoiceHost::Open(const std::string& path) {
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
    IG_Document* doc = dom->CreateDocument(ctx, path.c_str(), nullptr);
    EXPECT_NE(doc, nullptr) << ctx->GetErrorMessage();
    if (!doc) return nullptr;
    doc->ParseDocument();
    IG_Page* page = doc->InsertPage(-1, 210, 140);
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    IG_Layer* layer = page->LayerCount() > 0 ? page->Layer(0) : page->InsertLayer(-1);
    NQSharedPtr<NQJson> objects = NQJsonFactory::CreateArray();
    for (const PrintedText& l : lines) {
        NQSharedPtr<NQJson> o = objects->AppendObject();
        o->SetString("Type", "Text");
        CCA_GRect box(l.x, l.y, l.x + l.w, l.y + l.h);
        o->SetMember("Boundary", NQJsonHelper::FromRectF(box));
        o->SetString("FontName", "SimSun");
        o->SetDouble("Size", l.h * 0.9);
        NQSharedPtr<NQJson> codes = o->AddArray("TextCodes");
        NQSharedPtr<NQJson> code = codes->AppendObject();
        code->SetDouble("X", 0);
        code->SetDouble("Y", l.h * 0.85);
        code->SetString("Text", l.text.c_str());
    }
    layer->Appearance()->FromJson(objects);
    doc->ClosePage(page->PageIndex());
    return SaveAndReopen(path);
}

IG_Document* InvoiceHost::SaveAndReopen(const std::string& path) {
    EXPECT_TRUE(dom->SaveAs(ctx, path.c_str(), nullptr)) << ctx->GetErrorMessage();
    return Open(path);
}

std::string InvoiceHost::FirstAttachment(IG_Document* doc, unsigned* id) {
    CCA_ObjArrayTemplate<G_AttachmentInfo> list = doc->Attachments();
    if (list.GetSize() == 0) return "";
    std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateMemoryStreamWriter());
    EXPECT_TRUE(doc->ReadAttachment(list[0].attachID, w.get()));
    if (id) *id = list[0].attachID;
    return std::string(reinterpret_cast<const char*>(w->GetBuffer()), static_cast<size_t>(w->GetLength()));
}

std::string SourceOf(const G_InvoiceInfoData& d) {
    return d.extention.name.str() == NQ_INVOICE_SOURCE_NAME ? d.extention.valueType.str() : "";
}

}  // namespace invtest
