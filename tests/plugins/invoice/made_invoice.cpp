/*
 * Builds test invoices as printed text only. PlainInvoiceLines gives the lines of one plain
 * invoice whose values agree, SplitIntoCharacters can break any such list into one text object per
 * character, and WriteTextDocument lays a list onto a new one-page OFD file through the document
 * model and saves it. Because the lines are plain data, the same invoice can be written whole or
 * split.
 */
#include "made_invoice.h"

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>

namespace invtest {

std::vector<PrintedText> PlainInvoiceLines() {
    // Values agree with each other: 2 × 50 = 100.00, 6% of that is 6.00, and 100.00 + 6.00 =
    // ¥106.00, which the uppercase line 壹佰零陆圆整 also reads; x, y, w and h are millimetres on the
    // 210 × 140 page.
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
    // The five label characters sit 3.3 mm apart from x = 150, the last at 163.2, and the number
    // starts at 167 on the same y = 11.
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
            // Byte length of a UTF-8 character from its first byte: below 0x80 one, below 0xE0
            // two, below 0xF0 three, otherwise four; the Chinese characters used here each take
            // three.
            size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            chars.push_back(l.text.substr(i, n));
            i += n;
        }
        // The box width is shared equally, for example "6%" with w = 6 gives two 3 mm wide objects
        // at x = 160 and 163. An empty text yields no characters, so nothing is added for it.
        float step = l.w / static_cast<float>(chars.size());
        for (size_t i = 0; i < chars.size(); ++i)
            out.push_back({chars[i], l.x + step * static_cast<float>(i), l.y, step, l.h});
    }
    return out;
}

bool WriteTextDocument(INQApiDom* dom, INQApiContext* ctx, const std::string& path,
                       const std::vector<PrintedText>& lines, std::string* error) {
    IG_Document* doc = dom->CreateDocument(ctx, path.c_str(), nullptr);
    if (!doc) {
        *error = std::string("cannot create: ") + ctx->GetErrorMessage();
        return false;
    }
    doc->ParseDocument();
    IG_Page* page = doc->InsertPage(-1, 210, 140);
    // Reuses the new page's first layer or adds one; a missing page and a missing layer end the
    // same way, with the context closed.
    IG_Layer* layer = !page ? nullptr : page->LayerCount() > 0 ? page->Layer(0) : page->InsertLayer(-1);
    if (!layer) {
        *error = "cannot add a page";
        ctx->Close();
        return false;
    }
    NQSharedPtr<NQJson> objects = NQJsonFactory::CreateArray();
    for (const PrintedText& l : lines) {
        NQSharedPtr<NQJson> o = objects->AppendObject();
        o->SetString("Type", "Text");
        o->SetMember("Boundary", NQJsonHelper::FromRectF(CCA_GRect(l.x, l.y, l.x + l.w, l.y + l.h)));
        o->SetString("FontName", "SimSun");
        // Font size is 0.9 of the box height and the text origin Y is 0.85 of it: for h = 3.3 that
        // is size 2.97 with Y = 2.805.
        o->SetDouble("Size", l.h * 0.9);
        NQSharedPtr<NQJson> code = o->AddArray("TextCodes")->AppendObject();
        code->SetDouble("X", 0);
        code->SetDouble("Y", l.h * 0.85);
        code->SetString("Text", l.text.c_str());
    }
    // All text objects are set on the layer's appearance in one FromJson call.
    layer->Appearance()->FromJson(objects);
    doc->ClosePage(page->PageIndex());
    bool saved = dom->SaveAs(ctx, path.c_str(), nullptr);
    if (!saved) *error = std::string("cannot save: ") + ctx->GetErrorMessage();
    // The context is closed whether or not the save worked, so callers open the file afresh.
    ctx->Close();
    return saved;
}

}  // namespace invtest
