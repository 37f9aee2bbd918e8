/*
 * Extracts the metadata of a Chinese official document (issuing authority, document number and
 * year, title, recipients, signatory, date, classification, urgency, attachments, copy-to list,
 * seal position) as JSON. OfficialData first reads custom tags whose local names map to fields
 * through kTagNames; when they give too little, or when Source asks for it, it reads the layout
 * instead: the text objects of up to 100 pages are merged into visual lines, and regex and
 * position rules pick each field from them. Both paths fill one OfficialRecord; the year is then
 * taken from the number if still empty, the first stamp or seal annotation is located, and ToJson
 * writes the result.
 */
#include "official_data.h"

#include <zodedado/g_navigation.h>
#include <zodedado/ig_annot.h>
#include <zodedado/ig_page.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "plugin_common.h"

namespace zod::annotplugin {

namespace {

// Pages past this many are read neither for the layout nor for the seal.
constexpr int kMaxPages = 100;

// ---- the data, whatever its source ----

struct OfficialRecord {
    // Fields not found stay empty strings or empty lists, and ToJson writes them that way.
    std::string source, authority, number, year, title, signatory, date, classification, urgency;
    std::vector<std::string> recipients, attachments, copyTo;
    bool hasSeal = false;
    int sealPage = -1;
    CCA_GRect seal;
};

// Works on code points so that the ideographic space U+3000 is trimmed like ASCII blanks;
// byte-wise trimming could not see it.
std::string Trim(const std::string& s) {
    std::u32string t = ToU32(s);
    auto blank = [](char32_t c) {
        return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\r' || c == U'\n';
    };
    size_t b = 0, e = t.size();
    while (b < e && blank(t[b])) ++b;
    while (e > b && blank(t[e - 1])) --e;
    return ToUtf8(t.substr(b, e - b));
}

// Splits a list written with 、，,；; and drops a closing full stop.
std::vector<std::string> SplitList(const std::string& text) {
    std::u32string t = ToU32(text);
    while (!t.empty() && (t.back() == U'。' || t.back() == U'.' || t.back() == U' ')) t.pop_back();
    std::vector<std::string> out;
    std::u32string item;
    // Items are trimmed and empty ones dropped, so "甲、、乙。" yields exactly 甲 and 乙.
    auto flush = [&] {
        std::string s = Trim(ToUtf8(item));
        if (!s.empty()) out.push_back(s);
        item.clear();
    };
    for (char32_t c : t) {
        if (std::u32string_view(U"、，,；;").find(c) != std::u32string_view::npos)
            flush();
        else
            item.push_back(c);
    }
    flush();
    return out;
}

// Removes a leading number such as "1.", "2．", "3、" or "4)": "1. 关于方案" becomes "关于方案"; \d matches
// ASCII digits only.
std::string StripNumbering(const std::string& s) {
    static const std::regex numbering(R"(^\s*\d+\s*(\.|．|、|\))\s*)");
    return Trim(std::regex_replace(s, numbering, ""));
}

// The text after the first occurrence of label, skipping one full-width or ASCII colon right after
// it: "附件：1.方案" with "附件" gives "1.方案"; empty when the label is absent.
std::string AfterLabel(const std::string& line, const std::string& label) {
    size_t at = line.find(label);
    if (at == std::string::npos) return {};
    std::string rest = line.substr(at + label.size());
    for (const char* colon : {"：", ":"})
        if (rest.rfind(colon, 0) == 0) return Trim(rest.substr(std::string(colon).size()));
    return Trim(rest);
}

// The bracketed year and serial of a document number; the issuer's code before it is found by FindNumber
// (a byte-wise pattern cannot tell Chinese characters apart).
const std::regex& NumberPattern() {
    // Group 2 is the four-digit year (19xx or 20xx) inside any of the ASCII or full-width
    // brackets, group 5 the serial before 号.
    static const std::regex re(R"((〔|\[|［|\(|（)\s*((19|20)\d\d)\s*(〕|\]|］|\)|）)\s*(\d+)\s*号)");
    return re;
}

// The document number in a line ("国发〔2024〕12号": the code before the bracket, then bracket, year and
// serial) and its year; false when the line has none.
bool FindNumber(const std::string& line, std::string& number, std::string& year) {
    std::smatch m;
    if (!std::regex_search(line, m, NumberPattern())) return false;
    // m.position is a byte offset; the prefix is converted to code points so the walk back below
    // steps by character.
    std::u32string before = ToU32(line.substr(0, size_t(m.position(0))));
    size_t end = before.size();
    while (end > 0 && before[end - 1] == U' ') --end;
    // The issuer's code is the run after skipped spaces back to the previous blank or colon:
    // "文号：国发〔2024〕12号" gives number "国发〔2024〕12号" and year "2024".
    size_t start = end;
    while (start > 0 && before[start - 1] != U' ' && before[start - 1] != U'\t' &&
           before[start - 1] != U'\u3000' && before[start - 1] != U'：' && before[start - 1] != U':')
        --start;
    number = Trim(ToUtf8(before.substr(start)) + m.str(0));
    year = m[2];
    return true;
}

const std::regex& DatePattern() {
    // Either Arabic digits with optional spaces ("2024年3月5日") or Chinese numerals, four for the
    // year and one to three for month and day ("二〇二四年三月五日").
    static const std::regex re(
        R"(((19|20)\d\d\s*年\s*\d{1,2}\s*月\s*\d{1,2}\s*日)|((〇|零|一|二|三|四|五|六|七|八|九){4}年(〇|一|二|三|四|五|六|七|八|九|十){1,3}月(〇|一|二|三|四|五|六|七|八|九|十){1,3}日))");
    return re;
}

// FindNumber is called only for the year; the matched number is discarded, and the year stays
// empty when r.number has no match.
void SetYearFromNumber(OfficialRecord& r) {
    std::string number;
    FindNumber(r.number, number, r.year);
}

// ---- custom tags ----

enum Slot {
    kAuthority,
    kNumber,
    kTitle,
    kRecipients,
    kSignatory,
    kDate,
    kClassification,
    kUrgency,
    kAttachments,
    kCopyTo
};

struct TagName {
    const char* name;
    Slot slot;
};

// Local tag names in Chinese and English and the slot each fills; names are compared exactly, and
// several names share a slot.
const TagName kTagNames[] = {
    {"发文机关标志", kAuthority},
    {"发文机关", kAuthority},
    {"IssuingAuthority", kAuthority},
    {"Issuer", kAuthority},
    {"发文字号", kNumber},
    {"文号", kNumber},
    {"DocumentNumber", kNumber},
    {"DocNumber", kNumber},
    {"标题", kTitle},
    {"公文标题", kTitle},
    {"Title", kTitle},
    {"主送机关", kRecipients},
    {"主送", kRecipients},
    {"Recipients", kRecipients},
    {"发文机关署名", kSignatory},
    {"签发人", kSignatory},
    {"署名", kSignatory},
    {"Signatory", kSignatory},
    {"成文日期", kDate},
    {"Date", kDate},
    {"密级和保密期限", kClassification},
    {"密级", kClassification},
    {"Classification", kClassification},
    {"紧急程度", kUrgency},
    {"Urgency", kUrgency},
    {"附件说明", kAttachments},
    {"附件", kAttachments},
    {"Attachments", kAttachments},
    {"抄送机关", kCopyTo},
    {"抄送", kCopyTo},
    {"CopyTo", kCopyTo},
};

// Drops a namespace prefix up to the last colon, so "ofd:Title" becomes "Title".
std::string LocalName(const CCA_String& name) {
    std::string s = name.str();
    size_t colon = s.rfind(':');
    return colon == std::string::npos ? s : s.substr(colon + 1);
}

// The text a tag carries: the text of the objects it marks, else its own text. Fail when it marks an
// object that does not exist.
std::string TagText(IG_Document* doc, const G_CustomTagItem& tag) {
    // The texts of all marked objects are joined without separators in reference order, parsing
    // each referenced page as it is met; objData is used only when they give no text.
    std::string text;
    for (int r = 0; r < tag.pageObjRefs.GetSize(); ++r) {
        const G_PageObjRef* ref = tag.pageObjRefs[r];
        int pageIndex = doc->PageIndexByID(ref->pageID);
        if (pageIndex < 0)
            Fail("Tag(" + LocalName(tag.customTagName) + ") points at page ID " +
                 std::to_string(ref->pageID) + ", which does not exist");
        PageUse page(doc, pageIndex);
        page->ParseContent();
        for (int k = 0; k < ref->objIDs.GetSize(); ++k) {
            IG_PageObject* o = page->PageObjectByID(ref->objIDs[k]);
            if (!o)
                Fail("Tag(" + LocalName(tag.customTagName) + ") points at object " +
                     std::to_string(ref->objIDs[k]) + ", which does not exist");
            if (NQSharedPtr<NQJson> j = o->ToJson()) text += j->GetString("Text", "").str();
        }
    }
    if (text.empty())
        for (int i = 0; i < tag.objData.GetSize(); ++i) text += tag.objData[i].str();
    return Trim(text);
}

// Depth-first over the tag tree: a recognised tag is read and its children are skipped, an
// unrecognised one is descended into, so wrapping elements of any name are passed through.
// Repeated tags append in tree order; empty texts are not recorded.
void CollectTags(IG_Document* doc, G_TreeNode* node, std::map<Slot, std::vector<std::string>>& found) {
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        G_TreeNode* child = node->SubNode(i);
        auto* tag = child ? dynamic_cast<G_CustomTagItem*>(child->NodeData()) : nullptr;
        if (!tag) continue;
        std::string name = LocalName(tag->customTagName);
        bool known = false;
        for (const TagName& t : kTagNames)
            if (name == t.name) {
                std::string text = TagText(doc, *tag);
                if (!text.empty()) found[t.slot].push_back(text);
                known = true;
                break;
            }
        if (!known) CollectTags(doc, child, found);
    }
}

bool FromTags(IG_Document* doc, OfficialRecord& r) {
    std::map<Slot, std::vector<std::string>> found;
    for (int t = 0; t < doc->CustomTagsCount(); ++t)
        if (G_TreeNode* root = doc->CustomTag(t)) CollectTags(doc, root, found);
    // Tags count when they give a number or a title, or at least two other slots; a lone Date tag
    // returns false and sends OfficialData to the layout.
    if (!found.count(kNumber) && !found.count(kTitle) && found.size() < 2) return false;
    // A slot seen several times gives its first value.
    auto one = [&](Slot s) { return found.count(s) ? found[s].front() : std::string(); };
    auto list = [&](Slot s) {
        std::vector<std::string> out;
        for (const std::string& v : found[s])
            for (const std::string& item : SplitList(v)) out.push_back(StripNumbering(item));
        return out;
    };
    r.source = "Tags";
    r.authority = one(kAuthority);
    r.number = one(kNumber);
    r.title = one(kTitle);
    r.signatory = one(kSignatory);
    r.date = one(kDate);
    r.classification = one(kClassification);
    r.urgency = one(kUrgency);
    r.recipients = list(kRecipients);
    r.copyTo = list(kCopyTo);
    // Each attachment loses a leading "附件" label and colon when present, then its numbering.
    for (const std::string& v : found[kAttachments]) {
        std::string rest = AfterLabel(v, "附件");
        r.attachments.push_back(StripNumbering(rest.empty() ? v : rest));
    }
    return true;
}

// ---- page layout ----

struct Line {
    // A visual line: size is the largest piece size, red needs a strict majority of red pieces,
    // centred needs the middle within 5% of the page width of the page centre and a width below
    // 90% of it.
    int page = 0;
    std::string text;
    CCA_GRect box;
    double size = 0;
    bool red = false, centred = false;
};

struct Piece {
    std::string text;
    CCA_GRect box;
    double size;
    bool red;
};

// Red means a FillColor with R at least 160 and G and B at most 90; objects without three colour
// values are not red.
bool IsRed(const NQSharedPtr<NQJson>& object) {
    NQSharedPtr<NQJson> c = object->GetMember("FillColor");
    if (!c || !c->IsArray() || c->Size() < 3) return false;
    double r = c->GetDoubleAt(0), g = c->GetDoubleAt(1), b = c->GetDoubleAt(2);
    return r >= 160 && g <= 90 && b <= 90;
}

// Blank text objects and objects without Bounds are skipped; a missing Size counts as 3.5.
std::vector<Line> PageLines(IG_Page* page, int pageIndex) {
    std::vector<Piece> pieces;
    for (const NQSharedPtr<NQJson>& j : TextObjects(page)) {
        std::string text = j->GetString("Text", "").str();
        if (Trim(text).empty()) continue;
        CCA_GRect b;
        if (!NQJsonHelper::ToRectF(j->GetMember("Bounds"), b)) continue;
        pieces.push_back({text, b, j->GetDouble("Size", 3.5), IsRed(j)});
    }
    // top + bottom is twice the vertical centre, so this orders pieces by centre.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.box.top + a.box.bottom < b.box.top + b.box.bottom;
    });
    std::vector<Line> lines;
    std::vector<std::vector<Piece>> groups;
    // A piece joins the current group when its centre lies within 0.45 times the larger size of
    // the group's first piece's centre: with sizes of 5, within 2.25. Comparing with the first
    // piece keeps a group from drifting down the page.
    for (const Piece& p : pieces) {
        double cy = (p.box.top + p.box.bottom) / 2;
        if (!groups.empty()) {
            const Piece& last = groups.back().front();
            double ly = (last.box.top + last.box.bottom) / 2;
            if (std::fabs(cy - ly) < 0.45 * std::max(p.size, last.size)) {
                groups.back().push_back(p);
                continue;
            }
        }
        groups.push_back({p});
    }
    double pageW = page->Width();
    for (auto& g : groups) {
        // Pieces run left to right; a space goes in only when the gap exceeds 1.5 times the
        // piece's size, so split runs of one phrase stay joined.
        std::sort(g.begin(), g.end(), [](const Piece& a, const Piece& b) { return a.box.left < b.box.left; });
        Line l;
        l.page = pageIndex;
        l.box = g.front().box;
        int red = 0;
        float lastRight = g.front().box.left;
        for (const Piece& p : g) {
            if (!l.text.empty() && p.box.left - lastRight > 1.5 * p.size) l.text += " ";
            l.text += p.text;
            l.box.Union(p.box);
            l.size = std::max(l.size, p.size);
            red += p.red;
            lastRight = p.box.right;
        }
        l.text = Trim(l.text);
        // Strict majority: 2 red pieces out of 4 leave the line not red.
        l.red = red * 2 > int(g.size());
        double centre = (l.box.left + l.box.right) / 2;
        l.centred = std::fabs(centre - pageW / 2) < 0.05 * pageW && l.box.Width() < 0.9 * pageW;
        lines.push_back(l);
    }
    return lines;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void FromLayout(IG_Document* doc, OfficialRecord& r) {
    r.source = "Layout";
    std::vector<Line> lines;
    int pages = std::min(doc->PageCount(), kMaxPages);
    // Used only if no page is read; otherwise the first page's height.
    double firstHeight = 297;
    for (int p = 0; p < pages; ++p) {
        PageUse page(doc, p);
        if (p == 0) firstHeight = page->Height();
        std::vector<Line> l = PageLines(page.Get(), p);
        lines.insert(lines.end(), l.begin(), l.end());
    }
    // Header: the largest red lines in the upper part of the first page.
    double headerSize = 0;
    // Header lines are red, on the first page, end in its upper 45% and hold no document number;
    // the first pass finds their largest size, the second joins, in top-to-bottom order and with
    // spaces, every such line of at least 90% of it.
    for (const Line& l : lines)
        if (l.page == 0 && l.red && l.box.bottom < firstHeight * 0.45 &&
            !std::regex_search(l.text, NumberPattern()))
            headerSize = std::max(headerSize, l.size);
    for (const Line& l : lines)
        if (l.page == 0 && l.red && l.size >= headerSize * 0.9 && headerSize > 0 &&
            l.box.bottom < firstHeight * 0.45 && !std::regex_search(l.text, NumberPattern()))
            r.authority += (r.authority.empty() ? "" : " ") + l.text;
    // A trailing "文件" is dropped, so the header "某某部文件" gives "某某部"; an authority of only "文件" is
    // kept.
    const std::string wenjian = "文件";
    if (r.authority.size() > wenjian.size() &&
        r.authority.compare(r.authority.size() - wenjian.size(), wenjian.size(), wenjian) == 0)
        r.authority = Trim(r.authority.substr(0, r.authority.size() - wenjian.size()));

    // Number line, with 签发人 on it in upward documents.
    size_t numberLine = lines.size();
    // Lines run page by page, so the loop ends at the first line of a later page; FindNumber
    // writes number and year only on a match.
    for (size_t i = 0; i < lines.size() && lines[i].page == 0; ++i) {
        if (FindNumber(lines[i].text, r.number, r.year)) {
            numberLine = i;
            std::string signer = AfterLabel(lines[i].text, "签发人");
            if (!signer.empty()) r.signatory = signer;
            break;
        }
    }
    // Classification and urgency: short marks above the header or number.
    static const std::regex secret(R"((绝密|机密|秘密)(\s*★\s*[^\s]*)?)"), urgent(R"(特急|加急|特提|平急)");
    // Searches the first-page lines above the number line, or the whole first page when there is
    // none; the first match of each kind is kept, and a classification may carry "★" and a period.
    for (size_t i = 0;
         i < lines.size() && lines[i].page == 0 && (numberLine == lines.size() || i < numberLine); ++i) {
        std::smatch m;
        if (r.classification.empty() && std::regex_search(lines[i].text, m, secret))
            r.classification = Trim(m.str(0));
        if (r.urgency.empty() && std::regex_search(lines[i].text, m, urgent)) r.urgency = m.str(0);
    }
    // Title: the first centred, non-red run of lines below the number (or header) in a size above the body's.
    std::vector<double> sizes;
    for (const Line& l : lines) sizes.push_back(l.size);
    std::sort(sizes.begin(), sizes.end());
    // The body size is the upper median of all line sizes; title lines must be at least 5% larger.
    double body = sizes.empty() ? 0 : sizes[sizes.size() / 2];
    size_t from = numberLine == lines.size() ? 0 : numberLine + 1;
    size_t titleEnd = from;
    // Non-matching lines are skipped until the title starts; it then ends at the first line that
    // fails the test or differs in size by over 10% from the previous title line, and its lines
    // are joined without spaces.
    for (size_t i = from; i < lines.size() && lines[i].page == 0; ++i) {
        const Line& l = lines[i];
        if (l.red || !l.centred || l.size < body * 1.05 || std::regex_search(l.text, NumberPattern())) {
            if (!r.title.empty()) break;
            continue;
        }
        if (!r.title.empty() && std::fabs(l.size - lines[titleEnd - 1].size) > 0.1 * l.size) break;
        r.title += l.text;
        titleEnd = i + 1;
    }
    // Recipients: the first line after the title that ends with a colon.
    for (size_t i = titleEnd; i < lines.size() && lines[i].page == 0 && !r.title.empty(); ++i) {
        std::string t = lines[i].text;
        for (const char* colon : {"：", ":"}) {
            std::string c = colon;
            if (t.size() > c.size() && t.compare(t.size() - c.size(), c.size(), c) == 0 &&
                !StartsWith(t, "附件")) {
                r.recipients = SplitList(t.substr(0, t.size() - c.size()));
                i = lines.size();
                break;
            }
        }
        if (i == lines.size()) break;
    }
    // Attachments, date, signature line and copy-to list, anywhere in the document.
    size_t dateLine = lines.size();
    // An "附件：" line collects the numbered lines after it; a "抄送" line gathers following lines on
    // its page until the text holds "。" or a line holds "印发"; lines with "印发" give no date, and
    // the last date found wins.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& t = lines[i].text;
        if (StartsWith(t, "附件：") || StartsWith(t, "附件:")) {
            r.attachments.push_back(StripNumbering(AfterLabel(t, "附件")));
            for (size_t k = i + 1;
                 k < lines.size() && std::regex_search(lines[k].text, std::regex(R"(^\s*\d+\s*(\.|．|、))"));
                 ++k)
                r.attachments.push_back(StripNumbering(lines[k].text));
        } else if (StartsWith(t, "抄送")) {
            std::string list = AfterLabel(t, "抄送");
            for (size_t k = i + 1;
                 k < lines.size() && lines[k].page == lines[i].page && list.find("。") == std::string::npos &&
                 lines[k].text.find("印发") == std::string::npos;
                 ++k)
                list += lines[k].text;
            r.copyTo = SplitList(list);
        } else if (t.find("印发") == std::string::npos) {
            std::smatch m;
            if (std::regex_search(t, m, DatePattern())) {
                r.date = m.str(0);
                dateLine = i;
            }
        }
    }
    // Falls back to the line just above the date on the same page, less than three date sizes
    // above it, without a colon, not an attachment line and starting no more than 30 units left of
    // the date.
    if (dateLine < lines.size() && r.signatory.empty() && dateLine > 0) {
        const Line& d = lines[dateLine];
        const Line& above = lines[dateLine - 1];
        if (above.page == d.page && d.box.top - above.box.bottom < 3 * d.size &&
            above.text.find("：") == std::string::npos && above.text.find(":") == std::string::npos &&
            !StartsWith(above.text, "附件") && above.box.left > d.box.left - 30)
            r.signatory = above.text;
    }
}

// The search rectangle spans any position; the first page with a stamp or seal gives the seal,
// boundary from its first such annotation, and pages whose annotations fail to load are skipped.
void FindSeal(IG_Document* doc, OfficialRecord& r) {
    doc->LoadSignature();
    int pages = std::min(doc->PageCount(), kMaxPages);
    for (int p = 0; p < pages && !r.hasSeal; ++p) {
        PageUse page(doc, p);
        if (NQFailed(page->LoadAnnot())) continue;
        CCA_ArrayTemplate<IG_Annot*> found;
        page->AnnotsByRect(found, CCA_GRect(-1e5f, -1e5f, 1e5f, 1e5f),
                           G_AnnotType(G_AnnotStamp | G_AnnotSeal), CCA_String(), nullptr);
        if (found.GetSize() > 0) {
            r.hasSeal = true;
            r.sealPage = p;
            r.seal = found[0]->Boundary();
        }
    }
}

// Every key is always written; SealPosition is null without a seal, and its Page is PageIndex plus
// one.
NQSharedPtr<NQJson> ToJson(const OfficialRecord& r) {
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    auto list = [&](const char* key, const std::vector<std::string>& items) {
        NQSharedPtr<NQJson> a = j->AddArray(key);
        for (const std::string& s : items) a->AppendString(s.c_str());
    };
    j->SetString("Source", r.source.c_str());
    j->SetString("IssuingAuthority", r.authority.c_str());
    j->SetString("DocumentNumber", r.number.c_str());
    j->SetString("Year", r.year.c_str());
    j->SetString("Title", r.title.c_str());
    list("Recipients", r.recipients);
    j->SetString("Signatory", r.signatory.c_str());
    j->SetString("Date", r.date.c_str());
    j->SetString("Classification", r.classification.c_str());
    j->SetString("Urgency", r.urgency.c_str());
    list("Attachments", r.attachments);
    list("CopyTo", r.copyTo);
    if (r.hasSeal) {
        NQSharedPtr<NQJson> s = j->AddObject("SealPosition");
        s->SetInt("PageIndex", r.sealPage);
        s->SetInt("Page", r.sealPage + 1);
        s->SetMember("Boundary", RectArray(r.seal));
    } else {
        j->SetNull("SealPosition");
    }
    return j;
}

}  // namespace

NQSharedPtr<NQJson> OfficialData(IG_Document* doc, const NQJson& param) {
    OfficialRecord r;
    std::string source = OptString(param, "Source", "Auto");
    if (source != "Auto" && source != "Tags" && source != "Layout")
        Fail("\"Source\" must be \"Auto\", \"Tags\" or \"Layout\"");
    // "Auto" tries tags and falls back to the layout, "Tags" fails when the tags give too little,
    // and "Layout" never reads tags.
    bool tagged = source != "Layout" && FromTags(doc, r);
    if (!tagged) {
        if (source == "Tags") Fail("The document has no official-document tags");
        r = OfficialRecord();
        FromLayout(doc, r);
    }
    // Reached when the number came from tags, or when the layout found no number or only one
    // without a year.
    if (r.year.empty()) SetYearFromNumber(r);
    FindSeal(doc, r);
    return ToJson(r);
}

}  // namespace zod::annotplugin
