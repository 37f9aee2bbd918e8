/*
 * Shared helpers for the plugin's entry points. Fail throws a Failure that Guarded, in the header,
 * turns into the context's error record. The Opt readers check a JSON member's type, while
 * SelectPages and ParsePageList turn the page parameters into sorted, unique 0-based indexes.
 * PageUse keeps a page loaded for one scope. The remaining helpers convert between UTF-8 and code
 * points, estimate text widths, and read text objects from pages and appearances.
 */
#include "plugin_common.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include <ravuzudez/nq_util.h>

namespace zod::annotplugin {

// Every plugin failure travels as this exception until Guarded catches it at the entry point, so
// code below an entry point never sets errors on the context itself.
void Fail(const std::string& message, NQErrorCode code) { throw Failure{code, message}; }

// A null pointer becomes a fresh empty object, so callers can always dereference the result. An
// object parameter is returned as the same shared pointer.
NQSharedPtr<NQJson> ParamObject(const NQSharedPtr<NQJson>& param) {
    if (!param) return NQJsonFactory::CreateObject();
    if (!param->IsObject())
        Fail(std::string("Invalid jsonType(") + param->GetJsonTypeString() + "), expect a object");
    return param;
}

IG_Document* DocumentOf(INQApiContext* ctx) {
    // A null context is treated like a context without a document, so both give
    // NQ_ERR_DOC_NOT_OPEN.
    IG_Document* doc = ctx ? ctx->GetDocument() : nullptr;
    if (!doc) Fail("Document not open", NQ_ERR_DOC_NOT_OPEN);
    return doc;
}

namespace {

[[noreturn]] void WrongType(const char* key, const char* expected, const NQJson& value) {
    Fail(std::string("\"") + key + "\" must be " + expected + ", not " + value.GetJsonTypeString());
}

}  // namespace

// A member that is present but of another type fails instead of falling back to def. Strings must
// also be valid UTF-8, because later steps such as ToU32 and the wide-path conversion take them as
// UTF-8.
std::string OptString(const NQJson& param, const char* key, const std::string& def) {
    NQSharedPtr<NQJson> v = param.GetMember(key);
    if (!v) return def;
    if (!v->IsString()) WrongType(key, "a string", *v);
    std::string s = v->AsString().str();
    if (!IsValidUtf8(s)) Fail(std::string("\"") + key + "\" is not valid UTF-8");
    return s;
}

double OptNumber(const NQJson& param, const char* key, double def) {
    NQSharedPtr<NQJson> v = param.GetMember(key);
    if (!v) return def;
    if (!v->IsNumber()) WrongType(key, "a number", *v);
    double d = v->AsDouble(def);
    // NaN and infinities are refused here, so every range check written by a caller compares
    // finite numbers.
    if (!std::isfinite(d)) Fail(std::string("\"") + key + "\" is not a finite number");
    return d;
}

bool OptBool(const NQJson& param, const char* key, bool def) {
    NQSharedPtr<NQJson> v = param.GetMember(key);
    if (!v) return def;
    if (!v->IsBool()) WrongType(key, "a boolean", *v);
    return v->AsBool(def);
}

// For an array, the first element that is missing, not a number or outside 0..255 stops the loop.
// The size check at the end then fails. Fractions are kept, e.g. [10.5, 0, 255]. A string must be
// exactly seven characters, e.g. "#FF8000" gives [255, 128, 0].
std::vector<double> OptColor(const NQJson& param, const char* key, std::vector<double> def) {
    NQSharedPtr<NQJson> v = param.GetMember(key);
    if (!v) return def;
    std::vector<double> rgb;
    if (v->IsArray() && v->Size() == 3) {
        for (int i = 0; i < 3; ++i) {
            NQSharedPtr<NQJson> c = v->At(i);
            if (!c || !c->IsNumber()) break;
            double d = c->AsDouble(-1);
            if (!(d >= 0 && d <= 255)) break;
            rgb.push_back(d);
        }
    } else if (v->IsString()) {
        std::string s = v->AsString().str();
        if (s.size() == 7 && s[0] == '#' &&
            std::all_of(s.begin() + 1, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
            for (int i = 0; i < 3; ++i) rgb.push_back(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16));
    }
    if (rgb.size() != 3) Fail(std::string("\"") + key + "\" must be [r, g, b] in 0..255 or \"#RRGGBB\"");
    return rgb;
}

std::vector<int> ParsePageList(const std::string& text, int pageCount) {
    // Whitespace is removed and letters are lowered first, so " All ", "ODD" and "1, 3 - 5" are
    // all accepted.
    std::string t;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) t += static_cast<char>(std::tolower(c));
    std::vector<int> out;
    if (t.empty() || t == "all") {
        for (int i = 0; i < pageCount; ++i) out.push_back(i);
        return out;
    }
    // The names count 1-based pages: "odd" starts at index 0 (pages 1, 3, 5 ...), "even" at index
    // 1.
    if (t == "odd" || t == "even") {
        for (int i = t == "odd" ? 0 : 1; i < pageCount; i += 2) out.push_back(i);
        return out;
    }
    size_t pos = 0;
    // Each comma-separated item is a page or a range a-b. An empty item, as in "1,,2" or a
    // trailing comma, reaches number("") and fails. E.g. "1,3-5" with 6 pages gives [0, 2, 3, 4].
    while (pos <= t.size()) {
        size_t comma = t.find(',', pos);
        std::string item = t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t dash = item.find('-');
        auto number = [&](const std::string& s) {
            // At most nine digits keeps std::stoi inside int, so an out-of-range number fails with
            // the page message rather than as a std::out_of_range exception.
            if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ::isdigit))
                Fail("Invalid page list \"" + text + "\"");
            int n = std::stoi(s);
            if (n < 1 || n > pageCount)
                Fail("Page " + s + " is outside the document (1-" + std::to_string(pageCount) + ")");
            return n - 1;
        };
        int first = number(item.substr(0, dash));
        int last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        if (last < first) Fail("Invalid page range \"" + item + "\"");
        for (int i = first; i <= last; ++i) out.push_back(i);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // Overlapping items collapse, e.g. "3,1-3" gives [0, 1, 2].
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> SelectPages(const NQJson& param, int pageCount) {
    // "PageIndexes" wins when present, and "Pages" is then ignored. An element that is not a
    // number reads as -1 and fails the range check.
    if (NQSharedPtr<NQJson> list = param.GetMember("PageIndexes")) {
        if (!list->IsArray()) WrongType("PageIndexes", "an array", *list);
        std::vector<int> out;
        for (int i = 0; i < list->Size(); ++i) {
            NQSharedPtr<NQJson> v = list->At(i);
            int index = v && v->IsNumber() ? v->AsInt(-1) : -1;
            if (index < 0 || index >= pageCount)
                Fail("\"PageIndexes\" holds a value that is no page index (0-" +
                     std::to_string(pageCount - 1) + ")");
            out.push_back(index);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // Without either member the default "all" selects every page. With pageCount 0 that is an
    // empty list.
    return ParsePageList(OptString(param, "Pages", "all"), pageCount);
}

// The constructor throws on a page that cannot be loaded, so a built PageUse always holds a page
// and the destructor closes exactly the pages that were loaded.
PageUse::PageUse(IG_Document* doc, int index) : doc_(doc), index_(index), page_(doc->LoadPage(index)) {
    if (!page_) Fail("Load page(" + std::to_string(index) + ") error", NQ_ERR_LOAD_PAGE);
}

PageUse::~PageUse() {
    if (page_) doc_->ClosePage(index_, false);
}

NQSharedPtr<NQJson> RectArray(const CCA_GRect& r) {
    NQSharedPtr<NQJson> a = NQJsonFactory::CreateArray();
    // Values are rounded to three decimals, e.g. 12.34567 becomes 12.346, which keeps JSON results
    // free of float noise.
    for (float v : {r.left, r.top, r.Width(), r.Height()}) a->AppendDouble(std::round(v * 1000.0) / 1000.0);
    return a;
}

bool ReadRect(const NQSharedPtr<NQJson>& value, CCA_GRect& out) {
    if (!value) return false;
    // The array form is [x, y, w, h] and is stored as left/top/right/bottom. A negative width or
    // height, or any element that is not a finite number, refuses the whole rectangle.
    if (value->IsArray() && value->Size() == 4) {
        double v[4];
        for (int i = 0; i < 4; ++i) {
            NQSharedPtr<NQJson> e = value->At(i);
            if (!e || !e->IsNumber() || !std::isfinite(e->AsDouble())) return false;
            v[i] = e->AsDouble();
        }
        if (v[2] < 0 || v[3] < 0) return false;
        out = CCA_GRect(float(v[0]), float(v[1]), float(v[0] + v[2]), float(v[1] + v[3]));
        return true;
    }
    return value->IsObject() && NQJsonHelper::ToRectF(value, out);
}

bool IsValidUtf8(const std::string& text) { return NQIsValidUtf8(text.data(), text.size()); }

// The lead byte sets the sequence length, and its payload bits are masked with 0x7F >> len (0x1F,
// 0x0F, 0x07 for 2, 3, 4 bytes). A sequence cut short at the end is taken byte by byte. Callers
// such as ReadTextSpec check IsValidUtf8 first.
std::u32string ToU32(const std::string& text) {
    std::u32string out;
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > n) len = 1;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Code points below 0x80 take one byte, those below 0x800 two, those below 0x10000 three and the
// others four.
std::string ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Everything from U+2E80 up, where the CJK blocks begin, is full width; everything below is half.
// E.g. "AB" plus one CJK character at size 10 gives 5 + 5 + 10 = 20.
double CharAdvance(char32_t c, double size) { return c < 0x2E80 ? size * 0.5 : size; }

double TextWidth(const std::u32string& text, double size) {
    double w = 0;
    for (char32_t c : text) w += CharAdvance(c, size);
    return w;
}

// Gives one entry fewer than the text has characters, the gaps after each character but the last.
// E.g. a three-character text gives two advances.
std::vector<double> Advances(const std::u32string& text, double size) {
    std::vector<double> dx;
    for (size_t k = 0; k + 1 < text.size(); ++k) dx.push_back(CharAdvance(text[k], size));
    return dx;
}

std::vector<NQSharedPtr<NQJson>> TextObjects(IG_Page* page) {
    std::vector<NQSharedPtr<NQJson>> out;
    // The content is parsed before the layers are walked, so the layer and object counts reflect
    // the page's content. Objects of other types, and text objects without a JSON form, are
    // skipped.
    page->ParseContent();
    for (int l = 0; l < page->LayerCount(); ++l) {
        IG_Layer* layer = page->Layer(l);
        for (int i = 0; layer && i < layer->PageObjectCount(); ++i) {
            IG_PageObject* o = layer->PageObject(i);
            if (!o || o->Type() != G_PageObjText) continue;
            if (NQSharedPtr<NQJson> j = o->ToJson()) out.push_back(j);
        }
    }
    return out;
}

std::string AppearanceText(IG_Annot* annot) {
    std::string text;
    IG_Appearance* ap = annot->Appearance();
    for (int i = 0; ap && i < ap->PageObjectCount(); ++i) {
        IG_PageObject* o = ap->PageObject(i);
        if (!o || o->Type() != G_PageObjText) continue;
        NQSharedPtr<NQJson> j = o->ToJson();
        // The texts are joined with no separator, in the order of the appearance's objects.
        if (j) text += j->GetString("Text", "").str();
    }
    return text;
}

std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r gives UTC, and the text carries no zone suffix, e.g. "2024-05-06T08:30:00" for that
    // UTC moment.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

}  // namespace zod::annotplugin
