#include "text_reader.h"

#include <zodedado/ig_page.h>

#include <algorithm>
#include <cmath>

#include "money.h"
#include "text_util.h"

namespace invoice {
namespace {

struct Word {
    std::string text;     // as printed
    std::string compact;  // folded, without spaces
    float left, top, right, bottom;
    float Height() const { return std::max(0.1f, bottom - top); }
    float CenterY() const { return (top + bottom) / 2; }
    float CenterX() const { return (left + right) / 2; }
};

bool SameLine(const Word& a, const Word& b) {
    float overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return overlap >= 0.4f * std::min(a.Height(), b.Height());
}

// One visible character (surrounding spaces aside).
bool IsSingle(const std::string& s) { return Decode(Trim(s)).size() == 1; }

bool IsCjk(const std::string& s) {
    std::vector<char32_t> cps = Decode(Trim(s));
    return cps.size() == 1 && cps[0] >= 0x2E80;
}

// Runs on one line whose boxes touch are one word; characters set one by one (and ideographs spaced
// out in labels: "校 验 码") are joined into words as well.
std::vector<Word> JoinWords(const std::vector<TextBox>& boxes) {
    std::vector<Word> runs;
    for (const TextBox& b : boxes) {
        std::string compact = Compact(b.text);
        if (compact.empty()) continue;
        runs.push_back({b.text, compact, std::min(b.left, b.right), std::min(b.top, b.bottom),
                        std::max(b.left, b.right), std::max(b.top, b.bottom)});
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Word& a, const Word& b) { return a.top < b.top; });
    // Text set vertically ("购买方" down the side of a block) is far taller than a line: it is a word of
    // its own and joins no line, else it would glue the lines beside it together.
    std::vector<float> heights;
    for (const Word& w : runs) heights.push_back(w.Height());
    std::vector<Word> words;
    float typical = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2),
                         heights.end());
        typical = heights[heights.size() / 2];
    }
    // Lines: each run joins the first line it shares enough height with.
    std::vector<std::vector<Word>> lines;
    for (const Word& w : runs) {
        if (typical > 0 && w.Height() > 2.5f * typical &&
            w.Height() > 2.0f * (w.right - w.left) / std::max<size_t>(1, Decode(w.compact).size())) {
            words.push_back(w);
            continue;
        }
        bool placed = false;
        for (auto& line : lines)
            if (SameLine(line.front(), w)) {
                line.push_back(w);
                placed = true;
                break;
            }
        if (!placed) lines.push_back({w});
    }
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Word& a, const Word& b) { return a.left < b.left; });
        Word current = line.front();
        const Word* lastPiece = &line.front();
        int pieces = 1;  // runs joined into the current word
        for (size_t i = 1; i < line.size(); ++i) {
            const Word& w = line[i];
            float h = std::min(current.Height(), w.Height());
            float gap = w.left - current.right;
            // Characters set one by one keep the pitch of the line: a gap up to a character's height
            // (more for ideographs, which are often spaced out in labels) still joins them.
            bool singles = IsSingle(lastPiece->text) && IsSingle(w.text);
            float reach = singles ? (IsCjk(lastPiece->text) && IsCjk(w.text) ? 1.3f : 1.0f) * h : 0.3f * h;
            // Text of another size on the same line (a title beside a label) is another word.
            bool sameSize = std::fabs(lastPiece->Height() - w.Height()) <=
                            0.3f * std::max(lastPiece->Height(), w.Height());
            // A lone mark before a tightly set word ("购" beside "名称：") stays apart: the next gap
            // being much smaller than this one shows where the word really starts.
            if (singles && pieces == 1 && i + 1 < line.size() && IsSingle(line[i + 1].text)) {
                float next = line[i + 1].left - w.right;
                if (next < 0.5f * gap && gap > 0.3f * h) sameSize = false;
            }
            if (gap <= reach && sameSize) {
                current.text += w.text;
                current.compact += w.compact;
                current.right = std::max(current.right, w.right);
                current.top = std::min(current.top, w.top);
                current.bottom = std::max(current.bottom, w.bottom);
                ++pieces;
            } else {
                words.push_back(current);
                current = w;
                pieces = 1;
            }
            lastPiece = &w;
        }
        words.push_back(current);
    }
    return words;
}

// Printed labels, compared on compact text (full-width folded, spaces removed).
enum class Label {
    None,
    Code,
    Number,
    Date,
    CheckCode,
    Machine,
    Name,
    TaxId,
    AddrTel,
    Account,
    Payee,
    Checker,
    Clerk,
    Words,
    Figure,
    Total,
    Note
};

struct LabelText {
    const char* text;
    Label label;
};

const LabelText kLabels[] = {
    {"发票代码", Label::Code},        {"发票号码", Label::Number},
    {"开票日期", Label::Date},        {"校验码", Label::CheckCode},
    {"机器编号", Label::Machine},     {"统一社会信用代码/纳税人识别号", Label::TaxId},
    {"纳税人识别号", Label::TaxId},   {"名称", Label::Name},
    {"地址、电话", Label::AddrTel},   {"地址电话", Label::AddrTel},
    {"开户行及账号", Label::Account}, {"收款人", Label::Payee},
    {"复核人", Label::Checker},       {"复核", Label::Checker},
    {"开票人", Label::Clerk},         {"价税合计(大写)", Label::Words},
    {"价税合计", Label::Words},       {"(小写)", Label::Figure},
    {"合计", Label::Total},
};

// The label a word starts with, and the rest of the word after it (and after a colon).
Label LabelOf(const Word& w, std::string* rest) {
    for (const LabelText& l : kLabels) {
        std::string t = l.text;
        if (!StartsWith(w.compact, t)) continue;
        std::string r = w.compact.substr(t.size());
        if (StartsWith(r, ":")) r = r.substr(1);
        // "名称" must be the label itself, not the start of a longer word such as "名称规格".
        if (l.label == Label::Name && !r.empty() && !StartsWith(w.compact, "名称:")) continue;
        if (rest) *rest = r;
        return l.label;
    }
    return Label::None;
}

bool IsLabel(const Word& w) { return LabelOf(w, nullptr) != Label::None; }

// Cuts a value at the first field separator of a note line ("李蓉蓉;复核人:...").
std::string FirstPart(const std::string& v) {
    size_t cut = v.find(';');
    return cut == std::string::npos ? v : v.substr(0, cut);
}

class PageWords {
public:
    explicit PageWords(std::vector<Word> words) : words_(std::move(words)) {}

    const std::vector<Word>& All() const { return words_; }

    // Words right of `w` on its line, nearest first.
    std::vector<const Word*> RightOf(const Word& w) const {
        std::vector<const Word*> out;
        for (const Word& o : words_)
            if (&o != &w && SameLine(o, w) && o.left >= w.right - 0.5f) out.push_back(&o);
        std::sort(out.begin(), out.end(), [](const Word* a, const Word* b) { return a->left < b->left; });
        return out;
    }

    // The value printed for a label word: the rest of the word, else the next word right of it unless
    // that word is itself a label.
    std::string ValueOf(const Word& w, const std::string& rest) const {
        if (!rest.empty()) return FirstPart(rest);
        std::vector<const Word*> right = RightOf(w);
        if (right.empty() || IsLabel(*right.front())) return "";
        const Word* first = right.front();
        if (first->left - w.right > 40.0f) return "";  // too far to belong to this label
        return FirstPart(first->compact == first->text ? first->text : Trim(first->text));
    }

private:
    std::vector<Word> words_;
};

// Which party a label belongs to: the nearest side mark left of it, else the order of appearance.
struct PartyMarks {
    std::vector<const Word*> buyer, seller;

    explicit PartyMarks(const PageWords& page) {
        for (const Word& w : page.All()) {
            std::vector<char32_t> cps = Decode(w.compact);
            if (cps.empty() || cps.size() > 6) continue;
            if (cps[0] == U'购') buyer.push_back(&w);
            if (cps[0] == U'销' && (cps.size() == 1 || cps[1] == U'售' || cps[1] == U'方'))
                seller.push_back(&w);
        }
    }

    static float Distance(const Word& mark, const Word& label) {
        if (mark.left > label.left + 1.0f) return 1e9f;
        float dx = label.left - mark.CenterX(), dy = label.CenterY() - mark.CenterY();
        return std::sqrt(dx * dx + dy * dy);
    }

    // 1 buyer, 2 seller, 0 unknown.
    int PartyOf(const Word& label) const {
        float b = 1e9f, s = 1e9f;
        for (const Word* m : buyer) b = std::min(b, Distance(*m, label));
        for (const Word* m : seller) s = std::min(s, Distance(*m, label));
        if (b >= 1e9f && s >= 1e9f) return 0;
        return b <= s ? 1 : 2;
    }
};

std::string Title(const PageWords& page) {
    const Word* best = nullptr;
    for (const Word& w : page.All()) {
        if (!Contains(w.compact, "发票") || Contains(w.compact, "监制") || Decode(w.compact).size() < 4)
            continue;
        if (IsLabel(w)) continue;
        if (!best || w.Height() > best->Height()) best = &w;
    }
    return best ? Trim(best->text) : "";
}

void SetParty(G_InvoiceInfoData& d, int party, Label label, const std::string& value, int* order) {
    if (party == 0) party = ++(*order) <= 1 ? 1 : 2;  // no marks: the buyer is printed first
    auto set = [&](CCA_String& f) {
        if (f.IsEmpty()) SetText(f, value);
    };
    bool buyer = party == 1;
    switch (label) {
        case Label::Name:
            set(buyer ? d.buyer.name : d.seller.name);
            break;
        case Label::TaxId:
            set(buyer ? d.buyer.taxID : d.seller.taxID);
            break;
        case Label::AddrTel:
            set(buyer ? d.buyer.addrTel : d.seller.addrTel);
            break;
        case Label::Account:
            set(buyer ? d.buyer.financialAccount : d.seller.financialAccount);
            break;
        default:
            break;
    }
}

// Goods columns from the table header.
struct Column {
    std::string field;
    float left, right;
};

std::string ColumnField(const std::string& header) {
    if (StartsWith(header, "项目名称") || StartsWith(header, "货物或应税劳务")) return "Item";
    if (StartsWith(header, "规格型号")) return "Specification";
    if (header == "单位") return "MeasurementDimension";
    if (header == "数量") return "Quantity";
    if (header == "单价") return "Price";
    if (header == "金额") return "Amount";
    if (StartsWith(header, "税率")) return "TaxScheme";
    if (header == "税额") return "TaxAmount";
    return "";
}

int ColumnOf(const std::vector<Column>& cols, const Word& w) {
    int best = -1;
    float bestOverlap = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        float overlap = std::min(w.right, cols[i].right) - std::max(w.left, cols[i].left);
        if (overlap > bestOverlap) bestOverlap = overlap, best = static_cast<int>(i);
    }
    if (best >= 0) return best;
    float bestDistance = 1e9f;
    for (size_t i = 0; i < cols.size(); ++i) {
        float d = std::fabs(w.CenterX() - (cols[i].left + cols[i].right) / 2);
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
    }
    return best;
}

void ReadGoodsTable(const PageWords& page, float tableBottom, G_InvoiceInfoData& d) {
    const Word* header = nullptr;
    for (const Word& w : page.All())
        if (ColumnField(w.compact) == "Item") header = &w;
    if (!header) return;
    std::vector<Column> cols;
    for (const Word& w : page.All()) {
        if (!SameLine(w, *header)) continue;
        std::string f = ColumnField(w.compact);
        if (!f.empty()) cols.push_back({f, w.left, w.right});
    }
    std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.left < b.left; });
    // The item column reaches from the page edge to the next header.
    if (!cols.empty() && cols.front().field == "Item") cols.front().left = 0;
    std::vector<const Word*> cells;
    for (const Word& w : page.All())
        if (w.top >= header->bottom - 0.2f && w.bottom <= tableBottom + 0.2f && !IsLabel(w))
            cells.push_back(&w);
    std::sort(cells.begin(), cells.end(), [](const Word* a, const Word* b) { return a->top < b->top; });
    // Rows: cells sharing a line; a line with an amount starts a goods line, a line without one
    // continues the item name of the line before.
    std::vector<std::vector<const Word*>> rows;
    for (const Word* c : cells) {
        if (!rows.empty() && SameLine(*rows.back().front(), *c))
            rows.back().push_back(c);
        else
            rows.push_back({c});
    }
    for (auto& row : rows) {
        G_GoodsInfosData goods;
        bool hasAmount = false;
        std::sort(row.begin(), row.end(), [](const Word* a, const Word* b) { return a->left < b->left; });
        for (const Word* c : row) {
            int col = ColumnOf(cols, *c);
            if (col < 0) continue;
            const std::string& f = cols[static_cast<size_t>(col)].field;
            if (double* a = GoodsAmountField(goods, f)) {
                bool ok = SetAmount(*a, c->compact);
                if (f == "Amount") hasAmount = hasAmount || ok;
            } else if (CCA_String* t = GoodsTextField(goods, f)) {
                SetText(*t, t->str() + Trim(c->text));
            }
        }
        if (hasAmount) {
            d.goodsInfos.Add(goods);
        } else if (d.goodsInfos.GetSize() > 0 && !goods.item.IsEmpty()) {
            G_GoodsInfosData& last = d.goodsInfos[d.goodsInfos.GetSize() - 1];
            last.item = last.item.str() + goods.item.str();
        }
    }
}

// The "合计" word, also when its two characters are printed far apart.
const Word* TotalWord(const PageWords& page, float* right) {
    for (const Word& w : page.All()) {
        if (w.compact == "合计") {
            *right = w.right;
            return &w;
        }
        if (w.compact == "合")
            for (const Word* r : page.RightOf(w))
                if (r->compact == "计" && r->left - w.right < 30.0f) {
                    *right = r->right;
                    return &w;
                }
    }
    return nullptr;
}

}  // namespace

std::vector<TextBox> PageTextBoxes(IG_Page* page) {
    std::vector<TextBox> out;
    IG_TextPage* text = page ? page->TextPage(nullptr) : nullptr;
    if (!text) return out;
    int n = text->GetRunCount();
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        IG_TextRun run = text->GetRun(i);
        out.push_back({run.Text.str(), run.Bounds.left, run.Bounds.top, run.Bounds.right, run.Bounds.bottom});
    }
    return out;
}

void ReadTextBoxes(const std::vector<TextBox>& boxes, ReadInvoice& out) {
    PageWords page(JoinWords(boxes));
    G_InvoiceInfoData& d = out.data;
    PartyMarks marks(page);
    int partyOrder = 0;
    bool haveNumber = false, haveTotal = false;
    for (const Word& w : page.All()) {
        std::string rest;
        Label label = LabelOf(w, &rest);
        if (label == Label::None || label == Label::Total) continue;
        std::string value = page.ValueOf(w, rest);
        auto set = [&](CCA_String& f) {
            if (f.IsEmpty()) SetText(f, value);
        };
        switch (label) {
            case Label::Code:
                set(d.invoiceCode);
                break;
            case Label::Number:
                set(d.invoiceNo);
                haveNumber = true;
                break;
            case Label::Date:
                set(d.issueDate);
                break;
            case Label::CheckCode:
                set(d.invoiceCheckCode);
                break;
            case Label::Machine:
                set(d.machineNo);
                break;
            case Label::Payee:
                set(d.payee);
                break;
            case Label::Checker:
                set(d.checker);
                break;
            case Label::Clerk:
                set(d.invoiceClerk);
                break;
            case Label::Name:
            case Label::TaxId:
            case Label::AddrTel:
            case Label::Account:
                if (!value.empty()) SetParty(d, marks.PartyOf(w), label, value, &partyOrder);
                break;
            case Label::Words: {
                haveTotal = true;
                // A "⊗" may stand before the words of a negative invoice.
                auto strip = [](std::string t) { return StartsWith(t, "\xE2\x8A\x97") ? t.substr(3) : t; };
                std::string words = strip(rest);
                if (words.empty())
                    for (const Word* r : page.RightOf(w))
                        if (LooksLikeMoneyWords(strip(r->compact))) {
                            words = strip(r->compact);
                            break;
                        }
                if (LooksLikeMoneyWords(words)) out.words = words;
                break;
            }
            case Label::Figure: {
                std::string figure = rest;
                if (figure.empty())
                    for (const Word* r : page.RightOf(w))
                        if (ParseMoney(r->compact)) {
                            figure = r->compact;
                            break;
                        }
                SetAmount(d.taxInclusiveTotalAmount, figure);
                break;
            }
            default:
                break;
        }
    }
    float totalRight = 0;
    const Word* total = TotalWord(page, &totalRight);
    if (total) {
        std::vector<int64_t> sums;
        for (const Word* r : page.RightOf(*total))
            if (r->left >= totalRight - 0.5f)
                if (std::optional<int64_t> c = ParseMoney(r->compact)) sums.push_back(*c);
        if (!sums.empty()) d.taxExclusiveTotalAmount = FromCents(sums.front());
        if (sums.size() >= 2) d.taxTotalAmount = FromCents(sums.back());
    }
    ReadGoodsTable(page, total ? total->top : 1e9f, d);
    SetText(d.invoiceTitle, Title(page));
    out.isInvoice = haveNumber && (haveTotal || !d.invoiceTitle.IsEmpty());
}

}  // namespace invoice
