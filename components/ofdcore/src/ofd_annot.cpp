/*
 * Exposes one page annotation, or one signature seal stamp, to the host. Reads come from the info_
 * copy. Each setter first updates that copy, then writes the matching attribute or child into the
 * annotation's XML node when Bind can locate it, and then Touch marks the owning part as changed.
 * The appearance is built lazily from the XML and placed at the boundary's origin. Click actions
 * are gathered from its graphic objects, descending into composites, and cached until the boundary
 * moves. Seal annotations (signatureId_ nonzero) hold only an id, a boundary and the read-only
 * flag, and never bind to XML.
 */
#include <cmath>
#include "ofd/xml.h"
#include "ofd_dom.h"

namespace ofdcore {

namespace {

// The click actions of `unit` and of the units a composite draws. A unit's own region is in the unit's
// space (after its CTM); without one the unit's boundary, in the space `parentToPage` maps, triggers it.
void CollectClickActions(const ofd::GraphicObject& unit, const ofd::Matrix& parentToPage, ofd::Document& doc,
                         int depth, std::vector<std::unique_ptr<G_Action>>& out) {
    // Maps the unit's own space to the page: the unit's CTM, then a move to the boundary origin,
    // then the parent's mapping. With an identity CTM, boundary at (10,20) and a parent move of
    // (5,5), the unit point (1,1) lands at (16,26).
    ofd::Matrix unitToPage =
        unit.ctm.Then(ofd::Matrix{1, 0, 0, 1, unit.boundary.x, unit.boundary.y}).Then(parentToPage);
    std::vector<ofd::Action> clicks;
    for (const ofd::Action& a : unit.actions) {
        // Only CLICK actions are collected; other events are left out.
        if (a.event != "CLICK") continue;
        clicks.push_back(a);
        // An action region is given in the unit's own space and goes through unitToPage. The
        // fallback boundary is already in the parent's space, so it goes through parentToPage.
        clicks.back().region = a.region ? unitToPage.MapBox(*a.region) : parentToPage.MapBox(unit.boundary);
    }
    // MakeActions skips kinds it does not convert, so the output can be shorter than clicks.
    for (auto& g : MakeActions(clicks, doc)) out.push_back(std::move(g));
    // Composite nesting is bounded when the content is read; this guards edited trees as well.
    if (depth < 64)
        for (const ofd::GraphicObject& child : unit.children)
            CollectClickActions(child, unitToPage, doc, depth + 1, out);
}

}  // namespace

// An appearance is built only when the annotation has one, a page exists and the node is known.
// The graphic objects are moved into it.
OfdAnnot::OfdAnnot(OfdPage* page, ofd::Annotation info) : page_(page), info_(std::move(info)) {
    if (info_.hasAppearance && page_ && info_.node) {
        pugi::xml_node ap = ofd::Child(info_.node, "Appearance");
        appearance_ =
            std::make_unique<OfdAppearance>(page_, page_->Doc(), info_.part, ap, std::move(info_.appearance),
                                            ofd::Matrix{1, 0, 0, 1, info_.boundary.x, info_.boundary.y});
    }
    // Cleared in every case, so the copy holds no objects; a later Appearance() rereads them from
    // the XML.
    info_.appearance.clear();
}

OfdAnnot::OfdAnnot(OfdPage* page, const ofd::StampAnnot& stamp, uint32_t signatureId)
    : page_(page), signatureId_(signatureId) {
    info_.id = stamp.id;
    info_.type = "Seal";
    info_.boundary = stamp.boundary;
    info_.readOnly = true;
}

OfdAnnot::~OfdAnnot() = default;

IG_Page* OfdAnnot::Page() { return page_; }

// A seal reports G_AnnotSeal before the type text is checked, since its "Seal" text matches none
// of the words below.
G_AnnotType OfdAnnot::Type() {
    if (signatureId_) return G_AnnotSeal;
    const std::string& t = info_.type;
    if (t == "Link") return G_AnnotLink;
    if (t == "Path") return G_AnnotPath;
    if (t == "Highlight") return G_AnnotHighlight;
    if (t == "Stamp") return G_AnnotStamp;
    if (t == "Watermark") return G_AnnotWatermark;
    return G_AnnotUnknown;
}

// Returns true at once if already bound. Seals, page-less and detached annotations never bind.
// Otherwise the node is looked up under the owner's recursive mutex by page id, annotation id and
// ordinal, and the part and hold are filled in as well.
bool OfdAnnot::Bind() {
    if (info_.node) return true;
    if (!page_ || signatureId_ || detached_) return false;
    ofd::Document& model = page_->Doc()->Model();
    std::lock_guard<std::recursive_mutex> lock(model.Owner().Mutex());
    info_.node = model.AnnotationNode(page_->PageID(), info_.id, info_.ordinal, &info_.part, &info_.hold);
    return static_cast<bool>(info_.node);
}

// Clears the node, part and hold, and sets detached_ so Bind will not find the node again. Setters
// then change only info_, and Touch does nothing.
void OfdAnnot::Detach() {
    detached_ = true;
    info_.node = pugi::xml_node();
    info_.part = nullptr;
    info_.hold.reset();
}

// Without a part (unbound or detached) no change is recorded.
void OfdAnnot::Touch() {
    if (info_.part && page_) page_->Doc()->Model().Touch(info_.part);
}

void OfdAnnot::SetSubType(const CCA_String& v) {
    info_.subtype = v.str();
    if (Bind()) ofd::SetAttr(info_.node, "Subtype", info_.subtype);
    Touch();
}

void OfdAnnot::SetCreator(const CCA_String& v) {
    info_.creator = v.str();
    if (Bind()) ofd::SetAttr(info_.node, "Creator", info_.creator);
    Touch();
}

void OfdAnnot::SetModDate(const CCA_String& v) {
    info_.lastModDate = v.str();
    if (Bind()) ofd::SetAttr(info_.node, "LastModDate", info_.lastModDate);
    Touch();
}

// The in-memory field changes even when Bind fails; the XML gets the text "true" or "false".
void OfdAnnot::SetFlag(const char* name, bool value, bool& field) {
    field = value;
    if (Bind()) ofd::SetAttr(info_.node, name, value ? "true" : "false");
    Touch();
}

// The second argument is ignored.
void OfdAnnot::SetVisible(const bool& v, bool) { SetFlag("Visible", v, info_.visible); }
void OfdAnnot::SetPrint(const bool& v) { SetFlag("Print", v, info_.print); }
void OfdAnnot::SetNoZoom(const bool& v) { SetFlag("NoZoom", v, info_.noZoom); }
void OfdAnnot::SetNoRotate(const bool& v) { SetFlag("NoRotate", v, info_.noRotate); }
void OfdAnnot::SetReadOnly(const bool& v) { SetFlag("ReadOnly", v, info_.readOnly); }

// An empty remark removes the Remark element. A new one is inserted before the current first
// child, so it leads the annotation's children.
void OfdAnnot::SetRemark(const CCA_String& v) {
    info_.remark = v.str();
    if (Bind()) {
        pugi::xml_node r = ofd::Child(info_.node, "Remark");
        if (info_.remark.empty()) {
            if (r) info_.node.remove_child(r);
        } else {
            if (!r) r = ofd::AddChild(info_.node, "Remark", info_.node.first_child());
            ofd::SetText(r, info_.remark);
        }
    }
    Touch();
}

// Finite boxes within the coordinate limit are accepted; anything else is ignored without an
// error. The limit is the owner's maxCoordinate, or 1e7 without a page. Width and height are
// checked only against the upper bound, so x = -2e7 is refused but w = -5 passes.
void OfdAnnot::SetBoundary(const CCA_GRect& rect) {
    ofd::Box b = FromRect(rect);
    double lim = page_ ? page_->Doc()->Model().Owner().limits().maxCoordinate : 1e7;
    if (!(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h)) ||
        std::fabs(b.x) > lim || std::fabs(b.y) > lim || b.w > lim || b.h > lim)
        return;
    info_.boundary = b;
    if (!Bind() || !page_) return;
    pugi::xml_node ap = ofd::Child(info_.node, "Appearance");
    // An annotation without an Appearance element gets an empty one, so the new boundary has an
    // element to carry it.
    if (!ap) {
        ap = ofd::AddChild(info_.node, "Appearance");
        info_.hasAppearance = true;
        appearance_ = std::make_unique<OfdAppearance>(page_, page_->Doc(), info_.part, ap,
                                                      std::vector<ofd::GraphicObject>{}, ofd::Matrix{});
    }
    // Drawing places the appearance's objects from its origin, so a new boundary moves them at once.
    if (appearance_) appearance_->SetToPage(ofd::Matrix{1, 0, 0, 1, b.x, b.y});
    // The trigger areas moved with the appearance: rebuild them on the next ask.
    for (auto& a : actions_) movedActions_.push_back(std::move(a));
    // Action objects already handed out are parked in movedActions_ rather than destroyed, so
    // pointers from earlier Actions() calls stay valid.
    actions_.clear();
    actionsBuilt_ = false;
    // The boundary is written on the Appearance element, not on the annotation node.
    ofd::SetAttr(ap, "Boundary", ofd::FormatBox(b));
    Touch();
}

// Built on first request when the annotation is flagged as having an appearance and can bind. Its
// objects are reread from the XML under the owner's mutex and placed at the current boundary
// origin.
IG_Appearance* OfdAnnot::Appearance() {
    if (!appearance_ && info_.hasAppearance && page_ && Bind()) {
        ofd::Document& model = page_->Doc()->Model();
        std::lock_guard<std::recursive_mutex> lock(model.Owner().Mutex());
        pugi::xml_node ap = ofd::Child(info_.node, "Appearance");
        ofd::Annotation read = model.ReadAnnotation(info_.part, info_.node);
        appearance_ =
            std::make_unique<OfdAppearance>(page_, page_->Doc(), info_.part, ap, std::move(read.appearance),
                                            ofd::Matrix{1, 0, 0, 1, info_.boundary.x, info_.boundary.y});
    }
    return appearance_.get();
}

// Every in-memory entry with the same name gets the new value, and a new entry is appended only if
// none matched. In the XML, a missing Parameters element is created before Appearance; the first
// matching Parameter is updated, otherwise a new one is appended.
void OfdAnnot::SetParameter(const CCA_String& name, const CCA_String& value) {
    bool found = false;
    for (auto& [k, v] : info_.parameters)
        if (k == name.str()) {
            v = value.str();
            found = true;
        }
    if (!found) info_.parameters.emplace_back(name.str(), value.str());
    if (!Bind()) return;
    pugi::xml_node params = ofd::Child(info_.node, "Parameters");
    if (!params) {
        pugi::xml_node before = ofd::Child(info_.node, "Appearance");
        params = ofd::AddChild(info_.node, "Parameters", before);
    }
    pugi::xml_node p;
    for (pugi::xml_node c = params.first_child(); c && !p; c = c.next_sibling())
        if (ofd::Is(c, "Parameter") && ofd::AttrText(c, "Name") == name.str()) p = c;
    if (!p) {
        p = ofd::AddChild(params, "Parameter");
        ofd::SetAttr(p, "Name", name.str());
    }
    ofd::SetText(p, value.str());
    Touch();
}

CCA_MapStringToString OfdAnnot::Parameters() {
    CCA_MapStringToString m;
    for (const auto& [k, v] : info_.parameters) m.SetAt(k.c_str(), CCA_String(v));
    return m;
}

// Each top-level object of the appearance is walked, starting from the appearance's page mapping
// at depth 0.
std::vector<std::unique_ptr<G_Action>> AppearanceClickActions(OfdAppearance& appearance, ofd::Document& doc) {
    std::vector<std::unique_ptr<G_Action>> out;
    for (size_t i = 0; i < appearance.ObjectCount(); ++i)
        CollectClickActions(CoreOf(appearance.ObjectAt(i)).Obj(), appearance.ToPage(), doc, 0, out);
    return out;
}

// Pointers returned stay owned by this annotation. When no appearance is available, actionsBuilt_
// stays false and the build is tried again on the next call.
CCA_ArrayTemplate<G_Action*> OfdAnnot::Actions() {
    // The appearance is built on first use (the listing keeps values only), so ask for it here.
    if (!actionsBuilt_ && page_ && Appearance()) {
        actionsBuilt_ = true;
        actions_ = AppearanceClickActions(*appearance_, page_->Doc()->Model());
    }
    CCA_ArrayTemplate<G_Action*> out;
    for (auto& a : actions_) out.Add(a.get());
    return out;
}

// Tests against the boundary rectangle only, in page coordinates.
bool OfdAnnot::HitTest(float x, float y) { return ToRect(info_.boundary).Contains(x, y); }

}  // namespace ofdcore
