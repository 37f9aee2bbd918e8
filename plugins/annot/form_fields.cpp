/*
 * Finds the form fields of a document in two ways and fills them with new text. The first way is
 * custom tag trees whose nodes point at text objects; the second is text objects whose whole text
 * is a {{name}} or ${name} placeholder. CollectFields gathers tagged fields first, then
 * placeholders, into FormField values, and FieldsJson reports them. FillFields resolves each given
 * name with FindField and validates every value with ValueText; only then does it rewrite each
 * field's first object through WriteFitted. ObjectLookup keeps each page it touches open for as
 * long as the lookup lives.
 */
#include "form_fields.h"

#include <zodedado/g_navigation.h>
#include <zodedado/ig_page.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "plugin_common.h"

namespace zod::annotplugin {

namespace {

// Limit in code points, not bytes, for one filled value.
constexpr size_t kMaxValueLength = 10000;
const char32_t kChecked = U'\u2611', kUnchecked = U'\u2610';

// True when the text, with spaces and tabs removed, is exactly one character from a fixed set of
// box and check-mark characters; such a field becomes a checkbox.
bool IsBoxSign(const std::string& text) {
    std::u32string t = ToU32(text);
    std::u32string trimmed;
    for (char32_t c : t)
        if (c != U' ' && c != U'\t') trimmed.push_back(c);
    if (trimmed.size() != 1) return false;
    return std::u32string_view(U"\u2610\u2611\u2612\u25A1\u25A0\u2713\u2714\u221A").find(trimmed[0]) !=
           std::u32string_view::npos;
}

// Drops a namespace prefix: "ns:Amount" gives "Amount"; a name without a colon is kept whole.
std::string LocalName(const CCA_String& name) {
    std::string s = name.str();
    size_t colon = s.rfind(':');
    return colon == std::string::npos ? s : s.substr(colon + 1);
}

// A page object's JSON form by page index and ID, with the page loaded on demand.
class ObjectLookup {
public:
    explicit ObjectLookup(IG_Document* doc) : doc_(doc) {}
    NQSharedPtr<NQJson> Find(int pageIndex, unsigned id) {
        IG_Page* page = Page(pageIndex);
        IG_PageObject* o = page ? page->PageObjectByID(id) : nullptr;
        return o ? o->ToJson() : nullptr;
    }
    IG_PageObject* Object(int pageIndex, unsigned id) {
        IG_Page* page = Page(pageIndex);
        return page ? page->PageObjectByID(id) : nullptr;
    }
    // Out-of-range indexes give null. A page is opened once and cached, but ParseContent is called
    // on every request.
    IG_Page* Page(int pageIndex) {
        if (pageIndex < 0 || pageIndex >= doc_->PageCount()) return nullptr;
        auto it = pages_.find(pageIndex);
        if (it == pages_.end())
            it = pages_.emplace(pageIndex, std::make_unique<PageUse>(doc_, pageIndex)).first;
        it->second->Get()->ParseContent();
        return it->second->Get();
    }

private:
    IG_Document* doc_;
    // Owns one PageUse per visited page; pages stay open until the lookup is destroyed.
    std::map<int, std::unique_ptr<PageUse>> pages_;
};

CCA_GRect BoundaryOf(const NQSharedPtr<NQJson>& object) {
    CCA_GRect r;
    NQJsonHelper::ToRectF(object->GetMember("Boundary"), r);
    return r;
}

// The first object fixes the field's page and boundary. Later objects on that page widen the
// boundary; objects on other pages are recorded but leave it alone. Texts are joined with no
// separator.
void AddObject(FormField& f, int pageIndex, unsigned id, const NQSharedPtr<NQJson>& j) {
    CCA_GRect b = BoundaryOf(j);
    if (f.objects.empty()) {
        f.pageIndex = pageIndex;
        f.boundary = b;
    } else if (pageIndex == f.pageIndex) {
        f.boundary.Union(b);
    }
    f.objects.push_back({pageIndex, id});
    f.text += j->GetString("Text", "").str();
}

void CollectTagged(IG_Document* doc, ObjectLookup& lookup, G_TreeNode* node, const std::string& prefix,
                   std::map<std::string, int>& seen, std::vector<FormField>& out) {
    for (int i = 0; i < node->SubNodeCount(); ++i) {
        G_TreeNode* child = node->SubNode(i);
        auto* tag = child ? dynamic_cast<G_CustomTagItem*>(child->NodeData()) : nullptr;
        // A child that is not a custom tag is skipped together with its subtree.
        if (!tag) continue;
        std::string name =
            prefix.empty() ? LocalName(tag->customTagName) : prefix + "/" + LocalName(tag->customTagName);
        if (tag->pageObjRefs.GetSize() > 0) {
            FormField f;
            f.source = "Tag";
            // The count is shared across all tag trees: the second "Invoice/Total" becomes
            // "Invoice/Total[2]" and the third "[3]".
            int n = ++seen[name];
            f.name = n > 1 ? name + "[" + std::to_string(n) + "]" : name;
            // Resolution stops at the first reference that cannot be found. The field is still
            // kept with its broken message so that it can be reported.
            for (int r = 0; r < tag->pageObjRefs.GetSize() && f.broken.empty(); ++r) {
                const G_PageObjRef* ref = tag->pageObjRefs[r];
                int pageIndex = doc->PageIndexByID(ref->pageID);
                for (int k = 0; k < ref->objIDs.GetSize() && f.broken.empty(); ++k) {
                    unsigned id = ref->objIDs[k];
                    NQSharedPtr<NQJson> j = pageIndex >= 0 ? lookup.Find(pageIndex, id) : nullptr;
                    if (!j) {
                        f.broken = "Field(" + f.name + ") points at object " + std::to_string(id) +
                                   " on page ID " + std::to_string(ref->pageID) + ", which does not exist";
                    } else if (j->GetString("Type", "").str() == "Text") {
                        AddObject(f, pageIndex, id, j);
                    }
                }
            }
            if (f.objects.empty() && f.broken.empty()) continue;  // marks only non-text objects
            if (IsBoxSign(f.text)) f.kind = "Checkbox";
            out.push_back(std::move(f));
        }
        // Children are named under this node's path, e.g. "Invoice" and then "Invoice/Total".
        CollectTagged(doc, lookup, child, name, seen, out);
    }
}

// Example: "  {{ Amount }} " trims to "{{ Amount }}", whose inner " Amount " trims to "Amount".
// Text that is not wholly one placeholder, or that is "{{}}" or "{{ }}", gives an empty name.
std::string PlaceholderName(const std::string& text) {
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return {};
    std::string t = text.substr(b, e - b + 1);
    std::string inner;
    if (t.size() > 4 && t.compare(0, 2, "{{") == 0 && t.compare(t.size() - 2, 2, "}}") == 0)
        inner = t.substr(2, t.size() - 4);
    else if (t.size() > 3 && t.compare(0, 2, "${") == 0 && t.back() == '}')
        inner = t.substr(2, t.size() - 3);
    size_t ib = inner.find_first_not_of(' '), ie = inner.find_last_not_of(' ');
    return ib == std::string::npos ? std::string() : inner.substr(ib, ie - ib + 1);
}

void CollectPlaceholders(IG_Document* doc, ObjectLookup& lookup, std::vector<FormField>& out) {
    // Numbered separately from tag names, so a placeholder may share a name with a tagged field;
    // FindField then returns the tagged one, which is collected first.
    std::map<std::string, int> seen;
    for (int p = 0; p < doc->PageCount(); ++p) {
        IG_Page* page = lookup.Page(p);
        for (const NQSharedPtr<NQJson>& j : TextObjects(page)) {
            std::string text = j->GetString("Text", "").str();
            std::string name = PlaceholderName(text);
            if (name.empty()) continue;
            FormField f;
            f.source = "Placeholder";
            int n = ++seen[name];
            f.name = n > 1 ? name + "[" + std::to_string(n) + "]" : name;
            AddObject(f, p, j->GetUInt("ID", 0), j);
            out.push_back(std::move(f));
        }
    }
}

// The field's new text from a JSON value; Fail for a value of the wrong type.
std::string ValueText(const FormField& f, const NQSharedPtr<NQJson>& v) {
    if (f.kind == "Checkbox") {
        if (!v->IsBool())
            Fail("Value of field(" + f.name + ") must be a boolean, not " + v->GetJsonTypeString());
        // A checkbox gets a single checked or unchecked box character in place of its text.
        return ToUtf8(std::u32string(1, v->AsBool() ? kChecked : kUnchecked));
    }
    std::string text;
    if (v->IsString()) {
        text = v->AsString().str();
    } else if (v->IsNumber()) {
        text = NQJsonFactory::BuildJsonString(v.get()).str();
    } else {
        Fail("Value of field(" + f.name + ") must be a string or a number, not " + v->GetJsonTypeString());
    }
    if (!IsValidUtf8(text)) Fail("Value of field(" + f.name + ") is not valid UTF-8");
    if (ToU32(text).size() > kMaxValueLength) Fail("Value of field(" + f.name + ") is too long");
    // Bytes below 0x20, including tab and newline, are refused.
    for (unsigned char c : text)
        if (c < 0x20) Fail("Value of field(" + f.name + ") holds a control character");
    return text;
}

enum class Align { Left, Center, Right };

// Writes `text` into the text object, fitted to its box; true when it fits.
bool WriteFitted(IG_PageObject* object, const std::string& text) {
    NQSharedPtr<NQJson> j = object->ToJson();
    // A missing, zero, negative or NaN size falls back to 3.5.
    double size = j->GetDouble("Size", 3.5);
    if (!(size > 0)) size = 3.5;
    CCA_GRect box = BoundaryOf(j);
    double boxW = box.Width();
    NQSharedPtr<NQJson> ctm = j->GetMember("CTM");
    // With a six-element CTM, the box width is divided by the magnitude of the value read here so
    // that it is measured in the same units as the text offsets and widths.
    if (ctm && ctm->IsArray() && ctm->Size() == 6 && std::fabs(ctm->GetDoubleAt(0, 1)) > 1e-6)
        boxW /= std::fabs(ctm->GetDoubleAt(0, 1));
    NQSharedPtr<NQJson> codes = j->GetMember("TextCodes");
    NQSharedPtr<NQJson> first = codes && codes->Size() > 0 ? codes->At(0) : nullptr;
    double x0 = first ? first->GetDouble("X", 0) : 0, y0 = first ? first->GetDouble("Y", size) : size;
    double oldW = TextWidth(ToU32(j->GetString("Text", "").str()), size);
    // The margins of the old text decide which alignment is kept. The text is centred when the two
    // margins differ by at most max(15% of the box, half the size) and the left margin exceeds a
    // quarter of the size. Otherwise it is right-aligned when the right margin is smaller, else
    // left-aligned.
    double left = x0, right = boxW - (x0 + oldW);
    Align align = std::fabs(left - right) <= std::max(0.15 * boxW, size * 0.5) && left > size * 0.25
                      ? Align::Center
                  : right < left ? Align::Right
                                 : Align::Left;
    double center = x0 + oldW / 2, rightEdge = x0 + oldW;
    // Room that keeps the chosen anchor: from x0 to the box end for left, up to the old right edge
    // for right, and twice the nearer distance to a box side for centre. Example: box 40, size 4,
    // x0 2 and old width 10 give margins 2 and 28, left alignment and 38 of room.
    double avail = align == Align::Left    ? boxW - x0
                   : align == Align::Right ? rightEdge
                                           : 2 * std::min(center, boxW - center);
    std::u32string chars = ToU32(text);
    double newSize = size, w = TextWidth(chars, size);
    // Too-wide text shrinks in proportion but not below half the size: width 50 into 38 gives
    // 4*38/50 = 3.04. Text still too wide at half size is written anyway and reported as not
    // fitting.
    if (w > avail && avail > 0) newSize = std::max(size * avail / w, size * 0.5);
    w = TextWidth(chars, newSize);
    bool fits = w <= avail + 1e-6;
    double x = align == Align::Left ? x0 : align == Align::Right ? rightEdge - w : center - w / 2;
    NQSharedPtr<NQJson> update = NQJsonFactory::CreateObject();
    update->SetDouble("Size", newSize);
    // The update carries one code run at the computed X and the old first run's Y, with
    // per-character advances at the new size.
    NQSharedPtr<NQJson> c = update->AddArray("TextCodes")->AppendObject();
    c->SetDouble("X", x);
    c->SetDouble("Y", y0);
    c->SetString("Text", text.c_str());
    NQSharedPtr<NQJson> dx = c->AddArray("DeltaX");
    for (double d : Advances(chars, newSize)) dx->AppendDouble(d);
    object->FromJson(update);
    return fits;
}

const FormField* FindField(const std::vector<FormField>& fields, const std::string& name) {
    for (const FormField& f : fields)
        if (f.name == name) return &f;
    // A leaf name stands for its tagged field when no other field ends the same way.
    const FormField* hit = nullptr;
    // Leaf match on the part after the last '/'. Two fields with that leaf make the name ambiguous
    // and give null.
    for (const FormField& f : fields) {
        size_t slash = f.name.rfind('/');
        if (slash != std::string::npos && f.name.substr(slash + 1) == name) {
            if (hit) return nullptr;
            hit = &f;
        }
    }
    return hit;
}

}  // namespace

std::vector<FormField> CollectFields(IG_Document* doc) {
    std::vector<FormField> out;
    ObjectLookup lookup(doc);
    std::map<std::string, int> seen;
    // One counter shared by all tag trees keeps duplicate names distinct across the whole
    // document.
    for (int t = 0; t < doc->CustomTagsCount(); ++t) {
        G_TreeNode* root = doc->CustomTag(t);
        if (!root) continue;
        // The tag file's own root element names no field.
        for (int i = 0; i < root->SubNodeCount(); ++i)
            CollectTagged(doc, lookup, root->SubNode(i), "", seen, out);
    }
    CollectPlaceholders(doc, lookup, out);
    return out;
}

NQSharedPtr<NQJson> FieldsJson(INQApiContext* ctx, const std::vector<FormField>& fields) {
    NQSharedPtr<NQJson> out = NQJsonFactory::CreateArray();
    for (const FormField& f : fields) {
        // Fields with an unresolvable reference are left out of the list and reported as warnings
        // when a context is given.
        if (!f.broken.empty()) {
            if (ctx) ctx->SetError(NQ_WARNING_BIT, f.broken.c_str());
            continue;
        }
        NQSharedPtr<NQJson> j = out->AppendObject();
        j->SetString("Name", f.name.c_str());
        j->SetString("Kind", f.kind.c_str());
        j->SetString("Source", f.source.c_str());
        j->SetInt("PageIndex", f.pageIndex);
        j->SetInt("Page", f.pageIndex + 1);
        j->SetMember("Boundary", RectArray(f.boundary));
        j->SetString("Text", f.text.c_str());
    }
    return out;
}

// Returns the number of values written, one per member of "Values".
int FillFields(INQApiContext* ctx, IG_Document* doc, const NQJson& param) {
    NQSharedPtr<NQJson> values = param.GetMember("Values");
    if (!values) Fail("FillForm needs \"Values\": {field name: value}");
    if (!values->IsObject())
        Fail(std::string("\"Values\" must be an object, not ") + values->GetJsonTypeString());
    std::vector<FormField> fields = CollectFields(doc);
    struct Job {
        const FormField* field;
        std::string text;
    };
    std::vector<Job> jobs;
    // Every name and value is checked before any object is written, so a bad member fails without
    // changing the document.
    for (const CCA_String& key : values->MemberNames()) {
        const FormField* f = FindField(fields, key.str());
        if (!f) Fail("Field(" + key.str() + ") does not exist");
        if (!f->broken.empty()) Fail(f->broken);
        jobs.push_back({f, ValueText(*f, values->GetMember(key.c_str()))});
    }
    ObjectLookup lookup(doc);
    for (const Job& job : jobs) {
        // Only the field's first object receives the text; its other objects stay as they are. Two
        // keys that resolve to one field both write it, and the later one is written last.
        const FieldObject& target = job.field->objects.front();
        IG_PageObject* object = lookup.Object(target.pageIndex, target.id);
        if (!object) Fail("Field(" + job.field->name + ") lost its object");
        // Text that does not fit is still written; only a warning is recorded.
        if (!WriteFitted(object, job.text) && ctx) {
            std::string why = "Field(" + job.field->name + ") text does not fit its box";
            ctx->SetError(NQ_WARNING_BIT, why.c_str());
        }
    }
    return int(jobs.size());
}

}  // namespace zod::annotplugin
