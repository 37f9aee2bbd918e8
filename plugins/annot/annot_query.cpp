/*
 * Turns the filter members of a JSON parameter into a Filter, then walks the annotations of the
 * selected pages to report them as JSON or to remove them; UpdateAppearance picks a redraw routine
 * by annotation kind. ReadFilter runs first and fails on a malformed member, so nothing is visited
 * for bad input. ForEachMatch loads each page's annotations and visits matches from the last index
 * down. RemoveAnnotations relies on that order, and QueryAnnotations turns it back into page
 * order.
 */
#include "annot_query.h"

#include <zodedado/ig_annot.h>

#include "plugin_common.h"
#include "watermark.h"

namespace zod::annotplugin {

namespace {

// Criteria are joined by "and". Each has* flag records that the member was present, so an empty
// "SubType" or "Creator" string still filters, matching only an empty value.
struct Filter {
    std::vector<int> pages;
    int typeMask = 0;  // 0: any
    bool hasSubType = false, hasCreator = false, hasId = false, hasRect = false;
    std::string subType, creator;
    unsigned id = 0;
    CCA_GRect rect;
    // The page selection is not counted: a filter that only names pages is empty.
    bool Empty() const { return !typeMask && !hasSubType && !hasCreator && !hasId && !hasRect; }
};

// Type values are bits: the result is ORed into Filter::typeMask and tested with a bitwise and.
int TypeBit(const std::string& word) {
    G_AnnotType t = AnnotTypeFromString(CCA_String(word.c_str()));
    if (t == G_AnnotUnknown) Fail("Unknown annotation type \"" + word + "\"");
    return int(t);
}

Filter ReadFilter(const NQJson& p, int pageCount) {
    Filter f;
    f.pages = SelectPages(p, pageCount);
    if (NQSharedPtr<NQJson> t = p.GetMember("Type")) {
        if (t->IsString()) {
            f.typeMask = TypeBit(t->AsString().str());
        } else if (t->IsArray()) {
            for (int i = 0; i < t->Size(); ++i) {
                NQSharedPtr<NQJson> e = t->At(i);
                if (!e || !e->IsString()) Fail("\"Type\" must hold type words");
                f.typeMask |= TypeBit(e->AsString().str());
            }
        } else if (t->IsNumber() && t->AsInt(0) > 0) {
            f.typeMask = t->AsInt(0);
        } else {
            Fail("\"Type\" must be a type word, an array of them or a type mask");
        }
    }
    f.hasSubType = p.HasMember("SubType");
    f.subType = OptString(p, "SubType");
    f.hasCreator = p.HasMember("Creator");
    f.creator = OptString(p, "Creator");
    if (NQSharedPtr<NQJson> id = p.GetMember("ID")) {
        // Checked as int64 so that a negative number is refused instead of being read by AsUInt.
        if (!id->IsNumber() || id->AsInt64(-1) < 0) Fail("\"ID\" must be an annotation identifier");
        f.hasId = true;
        f.id = id->AsUInt(0);
    }
    if (p.HasMember("Rect")) {
        if (!ReadRect(p.GetMember("Rect"), f.rect)) Fail("\"Rect\" must be [x, y, w, h]");
        f.hasRect = true;
    }
    return f;
}

// Closed-interval overlap: rectangles that only share an edge still meet, e.g. a.right 10 and
// b.left 10.
bool Meets(const CCA_GRect& a, const CCA_GRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool Matches(const Filter& f, IG_Annot* a) {
    if (f.typeMask && !(int(a->Type()) & f.typeMask)) return false;
    if (f.hasSubType && a->SubType().str() != f.subType) return false;
    if (f.hasCreator && a->Creator().str() != f.creator) return false;
    if (f.hasId && a->ID() != f.id) return false;
    if (f.hasRect && !Meets(a->Boundary(), f.rect)) return false;
    return true;
}

// Visits the matching annotations of the chosen pages, last first (so removal keeps indexes valid).
template <class F>
void ForEachMatch(IG_Document* doc, const Filter& f, F&& visit) {
    for (int index : f.pages) {
        PageUse page(doc, index);
        NQErrorCode rc = page->LoadAnnot();
        // A page whose annotations fail to load aborts the whole walk with that page's code.
        if (NQFailed(rc)) Fail("Load page(" + std::to_string(index) + ") annot error", rc);
        // Descending index: removing annotation i leaves indexes 0..i-1, which are still to be
        // visited, unchanged.
        for (int i = page->AnnotCount() - 1; i >= 0; --i) {
            IG_Annot* a = page->Annot(i);
            if (a && Matches(f, a)) visit(page.Get(), index, i, a);
        }
    }
}

}  // namespace

NQSharedPtr<NQJson> QueryAnnotations(INQApiContext* ctx, const NQJson& param) {
    IG_Document* doc = DocumentOf(ctx);
    Filter f = ReadFilter(param, doc->PageCount());
    bool withAppearance = OptBool(param, "WithAppearance", false);
    NQSharedPtr<NQJson> out = NQJsonFactory::CreateArray();
    std::vector<std::pair<int, NQSharedPtr<NQJson>>> found;  // page, form; collected last first
    ForEachMatch(doc, f, [&](IG_Page*, int pageIndex, int, IG_Annot* a) {
        NQSharedPtr<NQJson> j = a->ToJson(withAppearance);
        if (!j) return;
        j->SetInt("PageIndex", pageIndex);
        j->SetMember("Rect", RectArray(a->Boundary()));
        CCA_String text;
        // The stored "Text" parameter wins; otherwise the text is taken from the appearance.
        j->SetString("Text", a->Parameters().Lookup("Text", text) ? text.c_str() : AppearanceText(a).c_str());
        found.emplace_back(pageIndex, j);
    });
    // Pages ascending, and annotations in page order within a page.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // After the stable sort each page's run is still last first, so it is appended backwards:
    // visits 2,1,0 of a page give 0,1,2.
    for (size_t i = 0; i < found.size();) {
        size_t j = i;
        while (j < found.size() && found[j].first == found[i].first) ++j;
        for (size_t k = j; k > i; --k) out->AppendValue(found[k - 1].second);
        i = j;
    }
    return out;
}

int RemoveAnnotations(INQApiContext* ctx, const NQJson& param) {
    IG_Document* doc = DocumentOf(ctx);
    Filter f = ReadFilter(param, doc->PageCount());
    // "Pages" alone does not count as a filter, so removing every annotation of the chosen pages
    // also needs "All": true.
    if (f.Empty() && !OptBool(param, "All", false))
        Fail(
            "RemoveAnnots needs a filter (\"Type\", \"SubType\", \"Creator\", \"ID\", \"Rect\") or \"All\": "
            "true");
    int removed = 0;
    ForEachMatch(doc, f, [&](IG_Page* page, int, int i, IG_Annot*) {
        // Only removals the page reports as done are counted.
        if (page->RemoveAnnot(i, false)) ++removed;
    });
    return removed;
}

void UpdateAppearance(IG_Annot* annot, const NQJson& param) {
    if (!annot) Fail("The annotation is null");
    CCA_String text;
    // Highlights are redrawn whether or not they carry text; any other kind needs "Text" stored on
    // the annotation or given in param.
    if (annot->Type() == G_AnnotHighlight) {
        RedrawHighlight(annot, param);
    } else if (annot->Parameters().Lookup("Text", text) || param.HasMember("Text")) {
        RedrawTextAnnot(annot, param);
    } else {
        Fail("No appearance can be made for a " + std::string(AnnotTypeToString(annot->Type()).c_str()) +
             " annotation without a \"Text\" parameter");
    }
}

}  // namespace zod::annotplugin
