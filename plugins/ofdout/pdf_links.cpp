#include "pdf_links.h"

#include <zodedado/g_action.h>
#include <zodedado/g_navigation.h>
#include <zodedado/g_treenode.h>
#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include <functional>
#include <optional>

namespace zod::ofdout {

namespace {

constexpr double kPointsPerMm = 72 / 25.4;

// Text for a cairo tag attribute: quoted, with quotes and backslashes escaped.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The destination of the document's bookmark called `name`; null when there is none.
const G_Dest* BookmarkDest(IG_Document* doc, const std::string& name) {
    const G_TreeNode* root = name.empty() ? nullptr : doc->Bookmarks();
    for (int i = 0; root && i < root->SubNodeCount(); ++i) {
        const G_TreeNode* child = root->SubNode(i);
        auto* mark = child ? dynamic_cast<const G_Bookmark*>(child->NodeData()) : nullptr;
        if (mark && mark->bookmarkName.str() == name) return mark->dest;
    }
    return nullptr;
}

struct GotoPlace {
    int page;          // index
    double left, top;  // points
};

// Where a go-to action leads; nothing when its page is not in the document.
std::optional<GotoPlace> PlaceOf(IG_Document* doc, const G_ActionGoto& go) {
    const G_Dest* d = go.dest;
    if (d->pageIndex < 0 && !d->pageID)
        if (const G_Dest* marked = BookmarkDest(doc, go.bookmarkName.str())) d = marked;
    int page = d->pageIndex >= 0 ? d->pageIndex : (d->pageID ? doc->PageIndexByID(d->pageID) : -1);
    if (page < 0 || page >= doc->PageCount()) return std::nullopt;
    return GotoPlace{page, d->left * kPointsPerMm, d->top * kPointsPerMm};
}

// Calls `each` with every action of the page and of its shown annotations (link annotations carry
// theirs in their appearance).
void ForEachLinkAction(IG_Page* page, const std::function<void(G_Action*)>& each) {
    auto all = [&](const CCA_ArrayTemplate<G_Action*>& actions) {
        for (int i = 0; i < actions.GetSize(); ++i)
            if (actions[i]) each(actions[i]);
    };
    all(page->Actions());
    page->LoadAnnot();  // a page whose annotations fail keeps its own links
    int count = page->AnnotCount();
    for (int i = 0; i < count; ++i) {
        IG_Annot* annot = page->Annot(i);
        if (annot && annot->Visible(false) && annot->Visible(true)) all(annot->Actions());
    }
}

// The link target of one action: "uri='...'" or "dest='name'" with the name `nameOf` gives its place
// ("" for none); "" when the action leads nowhere.
std::string Target(IG_Document* doc, G_Action* a,
                   const std::function<std::string(const GotoPlace&)>& nameOf) {
    if (a->actionType == G_Action::URI) {
        const std::string& uri = static_cast<G_ActionURI*>(a)->uri.str();
        return uri.empty() ? "" : "uri=" + Quoted(uri);
    }
    if (a->actionType != G_Action::Goto) return "";
    auto place = PlaceOf(doc, *static_cast<G_ActionGoto*>(a));
    std::string name = place ? nameOf(*place) : "";
    return name.empty() ? "" : "dest=" + Quoted(name);
}

// The cairo "rect" of the action's region in points; "" when it has no area.
std::string Area(G_Action* a) {
    CCA_GRect box = a->region.GetBoundingBox();
    if (!(box.Width() > 0 && box.Height() > 0)) return "";
    return "rect=[" + std::to_string(box.left * kPointsPerMm) + " " + std::to_string(box.top * kPointsPerMm) +
           " " + std::to_string(box.Width() * kPointsPerMm) + " " +
           std::to_string(box.Height() * kPointsPerMm) + "]";
}

}  // namespace

std::string LinkTarget(IG_Document* doc, const CCA_ArrayTemplate<G_Action*>& actions) {
    for (int i = 0; i < actions.GetSize(); ++i) {
        G_Action* a = actions[i];
        if (!a) continue;
        if (a->actionType == G_Action::URI) {
            auto* uri = static_cast<G_ActionURI*>(a);
            if (!uri->uri.str().empty()) return "uri=" + Quoted(uri->uri.str());
        } else if (a->actionType == G_Action::Goto) {
            if (auto place = PlaceOf(doc, *static_cast<G_ActionGoto*>(a)))
                return "page=" + std::to_string(place->page + 1) + " pos=[" + std::to_string(place->left) +
                       " " + std::to_string(place->top) + "]";
        }
    }
    return "";
}

void PdfLinkPlaces::Collect(IG_Document* doc, IG_Page* page) {
    ForEachLinkAction(page, [&](G_Action* a) {
        std::string target = Target(doc, a, [&](const GotoPlace& place) {
            Place key{place.page, place.left, place.top};
            auto it = names_.find(key);
            if (it == names_.end())
                it = names_.emplace(key, "zod-place-" + std::to_string(names_.size() + 1)).first;
            return it->second;
        });
        if (!target.empty() && !Area(a).empty()) hasLinks_ = true;
    });
}

void PdfLinkPlaces::Declare(cairo_t* cr, int index) const {
    auto first = names_.lower_bound(Place{index, -1e300, -1e300});
    if (first == names_.end() || std::get<0>(first->first) != index) return;
    // cairo 1.16 drops the places of a page that draws nothing: a zero-length stroke with butt caps
    // counts as drawing and shows nothing.
    cairo_save(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
    for (auto it = first; it != names_.end() && std::get<0>(it->first) == index; ++it) {
        const auto& [page, left, top] = it->first;
        std::string attrs =
            "name=" + Quoted(it->second) + " x=" + std::to_string(left) + " y=" + std::to_string(top);
        cairo_tag_begin(cr, CAIRO_TAG_DEST, attrs.c_str());
        cairo_tag_end(cr, CAIRO_TAG_DEST);
    }
}

void PdfLinkPlaces::AddLinks(cairo_t* cr, IG_Document* doc, IG_Page* page) const {
    if (!hasLinks_) return;
    ForEachLinkAction(page, [&](G_Action* a) {
        std::string target = Target(doc, a, [&](const GotoPlace& place) {
            auto it = names_.find(Place{place.page, place.left, place.top});
            return it != names_.end() ? it->second : std::string();
        });
        std::string area = Area(a);
        if (target.empty() || area.empty()) return;
        std::string attrs = area + " " + target;
        cairo_tag_begin(cr, CAIRO_TAG_LINK, attrs.c_str());
        cairo_tag_end(cr, CAIRO_TAG_LINK);
    });
}

}  // namespace zod::ofdout
