/*
 * Wraps one parsed OFD page in the host page interface. ParseContent turns the page's content into
 * layers, and each layer owns an appearance that wraps the model's graphic units as page objects.
 * Edits change the XML nodes under the document model's recursive mutex and touch the changed part
 * so that it is written on save. Annotations are read from the document's annotation parts, and
 * removed ones stay alive in removedAnnots_. Text extraction takes one run per TextCode, groups
 * the runs into rows and columns, orders them top to bottom and can merge neighbours on a line.
 */
#include <algorithm>
#include <cmath>

#include "ofd/xml.h"
#include "ofd_dom.h"

namespace ofdcore {

namespace {

// Gives the content element created for each object type. Types without an element give null, and
// _InsertPageObject then returns null.
const char* ElementFor(G_PageObjType type) {
    switch (type) {
        case G_PageObjText:
            return "TextObject";
        case G_PageObjPath:
            return "PathObject";
        case G_PageObjImage:
            return "ImageObject";
        case G_PageObjComposite:
            return "CompositeObject";
        case G_PageObjVideo:
            return "VideoObject";
        default:
            return nullptr;
    }
}

// Gives the Type word handed to AddAnnotation.
const char* AnnotWord(G_AnnotType type) {
    switch (type) {
        case G_AnnotLink:
            return "Link";
        case G_AnnotPath:
            return "Path";
        case G_AnnotHighlight:
            return "Highlight";
        case G_AnnotWatermark:
            return "Watermark";
        default:
            return "Stamp";  // stamps, seals and pre-seals are stamps in an OFD annotation part
    }
}

// One TextCode placed on the page: its page-space bounds, its origin mapped by the unit's
// transform, and its font size scaled by that transform.
struct RawRun {
    std::string text;
    ofd::Box box;
    double ox = 0, oy = 0, size = 0;
    // Glyphs advance down (or up) the page: a rotated unit, or a code stepping only in y.
    bool vertical = false, upward = false;
};

// Runs of one text object: one per TextCode, placed through the unit's transform.
void CollectRuns(const ofd::GraphicObject& o, std::vector<RawRun>& out) {
    // The visibility test comes before the composite recursion, so a hidden composite hides all of
    // its children's text too.
    if (!o.visible) return;
    if (o.kind == ofd::ObjKind::Composite) {
        for (const auto& c : o.children) CollectRuns(c, out);
        return;
    }
    if (o.kind != ofd::ObjKind::Text) return;
    const ofd::Matrix& m = o.toPage;
    // The square root of the absolute determinant is the mean scale of the two axes. For example,
    // a=d=2 and b=c=0 give 2, so size 4 becomes 8 on the page. A degenerate matrix gives 0, and
    // the size then stays unscaled.
    double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    // A unit without a positive size falls back to 3.5 in its own units.
    double size = o.size > 0 ? o.size : 3.5;
    for (const ofd::TextCode& tc : o.codes) {
        // Glyphs are counted by code point, not by UTF-8 byte, so each character takes exactly one
        // DeltaX/DeltaY entry.
        std::u32string chars = ofd::Utf8ToU32(tc.text);
        if (chars.empty()) continue;
        // The bounds cover glyph origins only; glyph extents are added when the box is built
        // below.
        double x = tc.x, y = tc.y, minx = x, maxx = x, miny = y, maxy = y;
        for (size_t k = 1; k < chars.size(); ++k) {
            // Glyph k sits one delta past glyph k-1. Once a non-empty DeltaX list runs out, later
            // glyphs stack on the last one. With no DeltaX at all, each glyph advances one em. For
            // example, "abc" at size 4 with no deltas puts origins at x = 0, 4 and 8.
            x += k - 1 < tc.dx.size() ? tc.dx[k - 1] : (tc.dx.empty() ? size : 0);
            y += k - 1 < tc.dy.size() ? tc.dy[k - 1] : 0;
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
            maxy = std::max(maxy, y);
        }
        // The last glyph's advance is unknown: a CJK glyph is about one em wide, a Latin one half of it.
        double lastWidth = chars.back() < 0x2E80 ? size * 0.5 : size;
        // The box runs from 0.8 em above the highest baseline to 0.2 em below the lowest. Its
        // width reaches past the last origin by the last glyph's width times hscale. For example,
        // one Latin glyph at (0,4), size 4, hscale 1 gives {0, 0.8, 2, 4}.
        ofd::Box local{minx, miny - size * 0.8, maxx - minx + lastWidth * o.hscale, maxy - miny + size};
        RawRun r;
        r.text = tc.text;
        r.box = m.MapBox(local);
        r.ox = tc.x;
        r.oy = tc.y;
        // The origin goes through the same transform as the box, so the grouping code compares
        // page positions.
        m.Apply(r.ox, r.oy);
        r.size = size * (scale > 0 ? scale : 1);
        // The direction glyphs advance in, on the page: along x in the unit's space, unless the code steps
        // only in y; a reading direction of 90 or 270 degrees turns it too.
        bool stepsInY = tc.dx.empty() && !tc.dy.empty();
        bool turned = o.readDirection == 90 || o.readDirection == 270;
        // The local advance is (0,1) when exactly one of stepsInY and turned holds. When both hold
        // they cancel, and the advance stays along x.
        double lx = stepsInY != turned ? 0 : 1, ly = stepsInY != turned ? 1 : 0;
        // Only the linear part of the matrix is applied, because a direction is not moved by
        // translation.
        double vx = m.a * lx + m.c * ly, vy = m.b * lx + m.d * ly;
        // A run is vertical only when its page advance is mostly in y. For example, a 90-degree
        // rotation maps (1,0) to (0,±1), which is vertical, while a 45-degree advance stays
        // horizontal.
        r.vertical = std::fabs(vy) > 2 * std::fabs(vx);
        r.upward = vy < 0;
        out.push_back(std::move(r));
    }
}

// Runs grouped into lines: rows of horizontal runs by their baseline, and columns of vertical runs by
// their x, each column read along its glyphs (top down, or bottom up when they advance upwards) as one
// line, so that side-by-side columns do not interleave. Lines come top to bottom, by their first run.
std::vector<std::vector<RawRun>> GroupLines(std::vector<RawRun> raw) {
    // Runs are split by direction first, so each group is keyed on its own across-axis coordinate.
    std::vector<RawRun> rows, columns;
    for (RawRun& r : raw) (r.vertical ? columns : rows).push_back(std::move(r));
    std::vector<std::vector<RawRun>> lines;
    // Sorts by the given coordinate (baseline y for rows, x for columns) and opens a new line when
    // a run is beyond tolerance from the line's first run. Because it compares against the first
    // run rather than the previous one, a line cannot drift step by step.
    auto group = [&lines](std::vector<RawRun>& runs, double RawRun::*across) {
        std::stable_sort(runs.begin(), runs.end(),
                         [across](const RawRun& a, const RawRun& b) { return a.*across < b.*across; });
        double at = 0, lineSize = 0;
        bool open = false;
        for (RawRun& r : runs) {
            // The tolerance is half the larger of the run's size and the line's opening size, and
            // at least 0.5. For example, sizes 10 and 12 give 6, so baselines 100 and 105 share a
            // line, while 100 and 107 do not.
            double tolerance = std::max(0.5, 0.5 * std::max(r.size, lineSize));
            if (!open || std::fabs(r.*across - at) > tolerance) {
                lines.emplace_back();
                at = r.*across;
                lineSize = r.size;
                open = true;
            }
            lines.back().push_back(std::move(r));
        }
    };
    group(rows, &RawRun::oy);
    // Lines before this index are rows and the rest are columns. It must be taken before the final
    // sort mixes them.
    size_t firstColumn = lines.size();
    group(columns, &RawRun::ox);
    for (size_t i = 0; i < lines.size(); ++i) {
        auto& line = lines[i];
        if (i < firstColumn) {
            // Runs within a row are read left to right by origin x.
            std::stable_sort(line.begin(), line.end(),
                             [](const RawRun& a, const RawRun& b) { return a.ox < b.ox; });
            continue;
        }
        // A column is read upward only when most of its runs advance upward. A tie reads top down.
        size_t up = static_cast<size_t>(
            std::count_if(line.begin(), line.end(), [](const RawRun& r) { return r.upward; }));
        bool upward = 2 * up > line.size();
        std::stable_sort(line.begin(), line.end(), [upward](const RawRun& a, const RawRun& b) {
            return upward ? a.oy > b.oy : a.oy < b.oy;
        });
    }
    // A line's top is its smallest origin y, whatever order its runs are in.
    auto top = [](const std::vector<RawRun>& line) {
        double y = line.front().oy;
        for (const RawRun& r : line) y = std::min(y, r.oy);
        return y;
    };
    // The sort is stable, so lines with equal tops keep rows ahead of columns and keep their
    // earlier order.
    std::stable_sort(
        lines.begin(), lines.end(),
        [&top](const std::vector<RawRun>& a, const std::vector<RawRun>& b) { return top(a) < top(b); });
    return lines;
}

// Numbers each run by its line's index. With merge, a run joins the previous output run when it is
// on the same line, has the same size within 0.01, and starts less than one size past that run's
// right edge; overlaps count as joining. A joined run keeps the first run's origin and size and
// grows its bounds.
std::vector<IG_TextRun> ReadingOrder(std::vector<RawRun> raw, bool merge) {
    std::vector<std::vector<RawRun>> lines = GroupLines(std::move(raw));
    std::vector<IG_TextRun> runs;
    for (size_t li = 0; li < lines.size(); ++li) {
        auto& line = lines[li];
        for (size_t k = 0; k < line.size(); ++k) {
            const RawRun& r = line[k];
            bool join = merge && !runs.empty() && runs.back().Line == static_cast<int>(li) &&
                        std::fabs(runs.back().FontSize - r.size) < 0.01 &&
                        r.box.x - runs.back().Bounds.right < r.size;
            if (join) {
                IG_TextRun& last = runs.back();
                last.Text += CCA_String(r.text);
                last.Bounds.Union(ToRect(r.box));
                continue;
            }
            IG_TextRun run;
            run.Text = r.text;
            run.Bounds = ToRect(r.box);
            run.Origin = CCA_GPoint(static_cast<float>(r.ox), static_cast<float>(r.oy));
            run.FontSize = static_cast<float>(r.size);
            run.Line = static_cast<int>(li);
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

}  // namespace

// ---- appearance ---------------------------------------------------------------------------------

OfdAppearance::OfdAppearance(OfdPage* page, OfdDocument* doc, ofd::XmlPart* part, pugi::xml_node container,
                             std::vector<ofd::GraphicObject> objects, ofd::Matrix toPage)
    : page_(page), doc_(doc), part_(part), container_(container), toPage_(toPage) {
    // Units are wrapped in model order, so object indices follow the layer's list order.
    for (ofd::GraphicObject& o : objects) objects_.push_back(Wrap(this, std::move(o)));
}

OfdAppearance::~OfdAppearance() = default;

IG_Page* OfdAppearance::Page() { return page_; }

// Composite, video and any other kind share the OfdOtherObject wrapper.
std::unique_ptr<IG_PageObject> OfdAppearance::Wrap(OfdAppearance* a, ofd::GraphicObject o) {
    switch (o.kind) {
        case ofd::ObjKind::Text:
            return std::make_unique<OfdTextObject>(a, std::move(o));
        case ofd::ObjKind::Path:
            return std::make_unique<OfdPathObject>(a, std::move(o));
        case ofd::ObjKind::Image:
            return std::make_unique<OfdImageObject>(a, std::move(o));
        default:
            return std::make_unique<OfdOtherObject>(a, std::move(o));
    }
}

// Nested units are counted through CountWithChildren, so composite content adds to the page
// weight.
size_t OfdAppearance::UnitCount() const {
    size_t n = 0;
    for (const auto& o : objects_) n += CoreOf(o.get()).Obj().CountWithChildren();
    return n;
}

// Re-reads an edited unit from its XML node with the appearance's transform and replaces the model
// object in place. A build error is logged, but the rebuilt object is still assigned. Run-time
// units have no part, so nothing is touched for saving.
void OfdAppearance::Rebuild(OfdObjectCore& core) {
    ofd::GraphicObject& o = core.Obj();
    if (!o.node) return;
    std::string error;
    ofd::XmlPart* part = o.part;
    o = doc_->Model().BuildObject(part, o.node, toPage_, &error);
    if (!error.empty()) LogError("OfdAppearance: %s", error.c_str());
    if (part) doc_->Model().Touch(part);
}

IG_PageObject* OfdAppearance::_InsertPageObject(G_PageObjType type, int index, bool runTime) {
    // A type with no element, or an appearance with no container, cannot hold a new unit.
    const char* element = ElementFor(type);
    if (!element || !container_) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(doc_->Model().Owner().Mutex());
    pugi::xml_node node;
    ofd::XmlPart* part = runTime ? nullptr : part_;
    // A run-time unit gets part null, so no package part is ever touched for it.
    if (runTime) {
        // Run-time objects live outside the package: they show in this session and are never saved.
        pugi::xml_node root = scratch_.document_element();
        if (!root) root = scratch_.append_child("Scratch");
        node = root.append_child(element);
    } else {
        pugi::xml_node before;
        // The new node goes before the node of the object now at index, but only when that node is
        // in the container's XML document. Otherwise it is appended to the container. The
        // container's prefix is prepended so the new element matches the container's naming.
        if (index >= 0 && static_cast<size_t>(index) < objects_.size())
            before = CoreOf(objects_[static_cast<size_t>(index)].get()).Obj().node;
        if (before && before.parent() && before.root() == container_.root())
            node = before.parent().insert_child_before((ofd::PrefixOf(container_) + element).c_str(), before);
        else
            node = ofd::AddChild(container_, element);
    }
    // Every new unit gets a fresh ID from the model.
    ofd::SetAttr(node, "ID", std::to_string(doc_->Model().NewId()));
    // New units are placed in the page's (or appearance's) own coordinates until FromJson says otherwise.
    ofd::Box area{0, 0, page_ ? page_->Width() : 0.0, page_ ? page_->Height() : 0.0};
    ofd::SetAttr(node, "Boundary", ofd::FormatBox(area));
    if (part) doc_->Model().Touch(part);
    std::string error;
    ofd::GraphicObject o = doc_->Model().BuildObject(part, node, toPage_, &error);
    std::unique_ptr<IG_PageObject> obj = Wrap(this, std::move(o));
    IG_PageObject* raw = obj.get();
    // A negative or too-large index appends, which matches the XML placement above.
    size_t at = index < 0 || static_cast<size_t>(index) > objects_.size() ? objects_.size()
                                                                          : static_cast<size_t>(index);
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(at), std::move(obj));
    // The page weight is recounted after every insert so the closed-page cache sees the new unit.
    if (page_) page_->RecountObjects();
    return raw;
}

void OfdAppearance::_RemovePageObject(int index) {
    std::lock_guard<std::recursive_mutex> lock(doc_->Model().Owner().Mutex());
    ofd::GraphicObject& o = CoreOf(objects_[static_cast<size_t>(index)].get()).Obj();
    // Only a node that still has a parent is detached, and only a packaged node's part is marked
    // for saving.
    if (o.node && o.node.parent()) {
        o.node.parent().remove_child(o.node);
        if (o.part) doc_->Model().Touch(o.part);
    }
    objects_.erase(objects_.begin() + index);
    if (page_) page_->RecountObjects();
}

OfdLayer::OfdLayer(std::unique_ptr<OfdAppearance> appearance, const ofd::Layer& info)
    : IG_Layer(appearance.get()), appearance_(std::move(appearance)), info_(info) {
    // The layer keeps only the layer's own data.
    info_.objects.clear();  // the appearance holds them
}

// ---- page ---------------------------------------------------------------------------------------

OfdPage::OfdPage(OfdDocument* doc, int index) : IG_Page(doc, index), doc_(doc) {
    // The page ID and box are read once. A failure stays in valid_ and error_, and _ParseContent
    // reports it again.
    pageId_ = doc->Model().PageId(static_cast<size_t>(index));
    valid_ = doc->Model().PageBox(static_cast<size_t>(index), box_, &error_);
    if (!valid_) LogError("OfdPage(%d): %s", index, error_.c_str());
}

OfdPage::~OfdPage() {
    delete textPage_;
    layers_.clear();
}

// The page's weight in the closed-page cache, one rule for parse and edits: every graphic unit its
// layers hold, composite content included.
void OfdPage::RecountObjects() {
    size_t n = 0;
    for (auto& l : layers_) n += static_cast<OfdAppearance*>(l->Appearance())->UnitCount();
    // The count is clamped to INT_MAX so that it fits the int field.
    m_parsedObjCount = static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF));
}

bool OfdPage::_ParseContent() {
    if (!valid_) {
        IG_SetFailureReason(error_.c_str());
        return false;
    }
    // Each parse replaces content_ and, below, every layer wrapper.
    content_ = doc_->Model().ParsePage(static_cast<size_t>(PageIndex()), &error_);
    if (!content_) {
        LogError("OfdPage::ParseContent: %s", error_.c_str());
        IG_SetFailureReason(error_.c_str());
        return false;
    }
    layers_.clear();
    for (ofd::Layer& l : content_->layers) {
        auto appearance =
            std::make_unique<OfdAppearance>(this, doc_, l.part, l.node, std::move(l.objects), ofd::Matrix{});
        layers_.push_back(std::make_unique<OfdLayer>(std::move(appearance), l));
    }
    // The layers have been moved out, so content_ afterwards keeps templates, actions and the
    // part.
    content_->layers.clear();
    RecountObjects();
    return true;
}

int OfdPage::TemplatePageCount() {
    ParseContent();
    // Gives 0 when the page cannot be parsed.
    return content_ ? static_cast<int>(content_->templates.size()) : 0;
}

unsigned int OfdPage::TemplatePageID(int index) {
    ParseContent();
    // Gives 0 for a failed parse or a bad index; otherwise the template's ID.
    if (!content_ || index < 0 || static_cast<size_t>(index) >= content_->templates.size()) return 0;
    return content_->templates[static_cast<size_t>(index)].first;
}

IG_Layer* OfdPage::_InsertLayer(int index) {
    ParseContent();
    if (!content_ || !content_->part) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(doc_->Model().Owner().Mutex());
    pugi::xml_node root = content_->part->Root();
    pugi::xml_node content = ofd::Child(root, "Content");
    // A page without a Content element gets one before its first layer is added.
    if (!content) content = ofd::AddChild(root, "Content");
    pugi::xml_node before;
    if (index >= 0 && static_cast<size_t>(index) < layers_.size()) {
        const ofd::Layer& at = layers_[static_cast<size_t>(index)]->Info();
        // A template layer has no node in this page's part, so the new XML node is then appended,
        // while the list insert below still uses index.
        if (!at.fromTemplate) before = at.node;
    }
    pugi::xml_node node = ofd::AddChild(content, "Layer", before);
    ofd::Layer info;
    info.id = doc_->Model().NewId();
    ofd::SetAttr(node, "ID", std::to_string(info.id));
    info.part = content_->part;
    info.node = node;
    doc_->Model().Touch(content_->part);
    auto appearance = std::make_unique<OfdAppearance>(this, doc_, info.part, node,
                                                      std::vector<ofd::GraphicObject>{}, ofd::Matrix{});
    // A negative index appends.
    size_t at = index < 0 ? layers_.size() : static_cast<size_t>(index);
    layers_.insert(layers_.begin() + static_cast<std::ptrdiff_t>(at),
                   std::make_unique<OfdLayer>(std::move(appearance), info));
    return layers_[at].get();
}

bool OfdPage::_RemoveLayer(int index) {
    std::lock_guard<std::recursive_mutex> lock(doc_->Model().Owner().Mutex());
    const ofd::Layer& info = layers_[static_cast<size_t>(index)]->Info();
    if (info.fromTemplate)
        return false;  // a template is shared by pages: it is not edited through one of them
    // Only a node still attached is removed and its part touched.
    if (info.node && info.node.parent()) {
        info.node.parent().remove_child(info.node);
        doc_->Model().Touch(info.part);
    }
    layers_.erase(layers_.begin() + index);
    RecountObjects();
    return true;
}

bool OfdPage::_LoadAnnot() {
    std::string error;
    // On an error the existing annots_ stay as they were, and the message is kept in error_.
    std::vector<ofd::Annotation> list = doc_->Model().PageAnnotations(pageId_, &error, false);
    if (!error.empty()) {
        error_ = error;
        LogError("OfdPage::LoadAnnot: %s", error.c_str());
        return false;
    }
    annots_.clear();
    for (ofd::Annotation& a : list) annots_.push_back(std::make_unique<OfdAnnot>(this, std::move(a)));
    return true;
}

IG_Annot* OfdPage::_InsertAnnot(G_AnnotType type, const CCA_String& subType, int index, bool flag) {
    // Annotations are loaded first, so the list index below matches the model's order.
    LoadAnnot();
    ofd::XmlPart* part = nullptr;
    pugi::xml_node node = doc_->Model().AddAnnotation(pageId_, AnnotWord(type), index, &part);
    if (!node) return nullptr;
    // Subtype is written only when one is given.
    if (!subType.IsEmpty()) ofd::SetAttr(node, "Subtype", subType.str());
    auto annot = std::make_unique<OfdAnnot>(this, doc_->Model().ReadAnnotation(part, node));
    IG_Annot* raw = annot.get();
    // A negative or too-large index appends.
    size_t at = index < 0 || static_cast<size_t>(index) > annots_.size() ? annots_.size()
                                                                         : static_cast<size_t>(index);
    annots_.insert(annots_.begin() + static_cast<std::ptrdiff_t>(at), std::move(annot));
    return raw;
}

IG_Annot* OfdPage::_InsertAnnot(IG_Annot* annot, int index) {
    if (!annot) return nullptr;
    IG_Annot* made = _InsertAnnot(annot->Type(), annot->SubType(), index, false);
    // The copy is made through a JSON round trip into a fresh annotation of the same type and
    // subtype. The source annotation is only read.
    if (made) made->FromJson(annot->ToJson(true));
    return made;
}

IG_Annot* OfdPage::_RemoveAnnot(int index, bool flag) {
    // The annotation leaves the list and the model, is detached, and then the remaining
    // annotations are told its ID and ordinal. It is kept in removedAnnots_, so the returned
    // pointer stays valid.
    std::unique_ptr<OfdAnnot> annot = std::move(annots_[static_cast<size_t>(index)]);
    annots_.erase(annots_.begin() + index);
    const uint32_t id = annot->ID(), ordinal = annot->Info().ordinal;
    doc_->Model().RemoveAnnotation(pageId_, id, ordinal);
    annot->Detach();
    for (auto& other : annots_) other->SiblingRemoved(id, ordinal);
    IG_Annot* raw = annot.get();
    removedAnnots_.push_back(std::move(annot));
    return raw;
}

IG_TextPage* OfdPage::_TextPage(TextpageParseParam param) {
    std::vector<RawRun> raw;
    for (auto& layer : layers_) {
        auto* a = static_cast<OfdAppearance*>(layer->Appearance());
        // Only each layer's top-level objects are visited here; CollectRuns descends into
        // composites.
        for (size_t i = 0; i < a->ObjectCount(); ++i) CollectRuns(CoreOf(a->ObjectAt(i)).Obj(), raw);
    }
    // The base deleted the previous text page before asking for this one.
    textPage_ = new OfdTextPage(ReadingOrder(std::move(raw), param.IsMerge));
    return textPage_;
}

CCA_ArrayTemplate<G_Action*> OfdPage::Actions() {
    ParseContent();
    // Actions are built once, page actions first and then each layer's click actions, and are
    // cached in actions_. The returned array holds pointers it does not own.
    if (actions_.empty() && content_) {
        actions_ = MakeActions(content_->actions, doc_->Model());
        for (auto& layer : layers_) {
            auto clicks =
                AppearanceClickActions(*static_cast<OfdAppearance*>(layer->Appearance()), doc_->Model());
            for (auto& a : clicks) actions_.push_back(std::move(a));
        }
    }
    CCA_ArrayTemplate<G_Action*> out;
    for (auto& a : actions_) out.Add(a.get());
    return out;
}

void OfdPage::SelectTextObjectIDs(const CCA_GRect& rect, CCA_ArrayTemplate<unsigned int>& ids) {
    ParseContent();
    for (auto& layer : layers_) {
        auto* a = static_cast<OfdAppearance*>(layer->Appearance());
        for (size_t i = 0; i < a->ObjectCount(); ++i) {
            IG_PageObject* o = a->ObjectAt(i);
            // Only objects an appearance lists directly are tested, and matches are appended to
            // ids without clearing it.
            if (o->Type() == G_PageObjText && rect.Intersects(o->Bounds())) ids.Add(o->ID());
        }
    }
}

IG_PageObject* OfdPage::PageObjectByID(unsigned int id) {
    ParseContent();
    for (auto& layer : layers_)
        if (IG_PageObject* o = layer->Appearance()->PageObject(id)) return o;
    return nullptr;
}

}  // namespace ofdcore
