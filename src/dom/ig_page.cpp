// IG_Page: one-time content parse and annotation loading, layers and single annotations under
// their locks, the annotation and page-object filters, text-page parameters and the kept text page.

#include <zodedado/ig_annot.h>
#include <zodedado/ig_page.h>

#include <atomic>
#include <mutex>

#include "errorpath/guard.h"
#include "dom/dom_json.h"
#include "errorpath/failure_reason.h"

using zod::errorpath::GuardHook;

namespace {
using Lock = CCA_MutexLock;

// Inserters turn an index < -1 or >= count into -1: append.
int InsertionIndex(int index, int count) { return (index < -1 || index >= count) ? -1 : index; }

// One-time result pattern: read without the lock, again under it, run the hook once. The failure's
// reason is kept with the result, so every later call reports it again.
template <typename Hook>
NQErrorCode RunOnce(std::atomic<int>& result, std::string& reason, CCA_MutexObject& mutex,
                    NQErrorCode failure, const char* where, Hook&& hook) {
    int value = result.load();
    if (value == -1) {
        Lock hold(mutex);
        value = result.load();
        if (value == -1) {
            // Cleared first, so the reason captured below is only what this hook set.
            zod::errorpath::ClearFailureReason();
            // A hook failure returns false from the guard and so yields the failure code.
            value = GuardHook(where, false, std::forward<Hook>(hook)) ? NQ_OK : failure;
            if (value != NQ_OK) reason = zod::errorpath::FailureReason();
            result = value;
            return value;
        }
    }
    // Later callers of a failed run get the stored reason set again; the first caller returned
    // above with the hook's own reason still in place.
    if (value != NQ_OK) zod::errorpath::SetFailureReason(reason);
    return value;
}
}  // namespace

// Page state behind m_impl. contentMutex serves both one-time results and the kept text page;
// annotMutex and layerMutex serialise the single-annotation and layer calls.
struct IG_Page::Impl {
    // Atomic, shifted through FixIndex, the document's renumbering callback, and read without a
    // lock by PageIndex.
    std::atomic<int> index;
    IG_Document* document;
    // Owned: TextPage deletes the old one before building another.
    IG_TextPage* textPage = nullptr;
    CCA_MutexObject contentMutex;
    // -1 until the hook has run; then NQ_OK or the failure code for good.
    std::atomic<int> parseResult{-1};
    std::atomic<int> annotResult{-1};
    // Each is written once, under contentMutex, when the matching result fails.
    std::string parseReason, annotReason;
    CCA_MutexObject annotMutex;
    CCA_MutexObject layerMutex;
    std::mutex paramMutex;
    // Null until set; TextPageParseParam then falls back to the document's parameters.
    NQSharedPtr<NQJson> textPageParam;

    Impl(IG_Document* doc, int idx) : index(idx), document(doc) {}
};

IG_Page::IG_Page(IG_Document* document, int index) : m_impl(new Impl(document, index)) {}

IG_Page::~IG_Page() { delete m_impl; }

int IG_Page::PageIndex() const { return m_impl->index.load(); }
IG_Document* IG_Page::Document() { return m_impl->document; }
const IG_Document* IG_Page::Document() const { return m_impl->document; }
// Atomic add; delta may be negative.
void IG_Page::FixIndex(int delta) { m_impl->index += delta; }

// True after ParseContent has run once, whether it succeeded or not.
bool IG_Page::IsParsed() const { return m_impl->parseResult.load() != -1; }

NQErrorCode IG_Page::ParseContent() {
    NQLogDebug("IG_Page::ParseContent");
    // The hook runs once; a failure returns NQ_ERR_PARSE_PAGE and sets its reason again on every
    // later call.
    return RunOnce(m_impl->parseResult, m_impl->parseReason, m_impl->contentMutex, NQ_ERR_PARSE_PAGE,
                   "IG_Page::_ParseContent", [this] { return _ParseContent(); });
}

bool IG_Page::AnnotIsLoaded() const { return m_impl->annotResult.load() != -1; }

NQErrorCode IG_Page::LoadAnnot() {
    NQLogDebug("IG_Page::LoadAnnot");
    // Shares contentMutex with ParseContent, so a parse and an annotation load of one page never
    // run together.
    return RunOnce(m_impl->annotResult, m_impl->annotReason, m_impl->contentMutex, NQ_ERR_LOAD_SIGN_OR_ANNOT,
                   "IG_Page::_LoadAnnot", [this] { return _LoadAnnot(); });
}

int IG_Page::TemplatePageCount() { return 0; }
unsigned int IG_Page::TemplatePageID(int) { return 0; }

// ---- layers ----

int IG_Page::LayerCount() const {
    // No lock: the count may be stale by the time a caller uses it, and Layer checks the index
    // again.
    return GuardHook("IG_Page::_LayerCount", 0, [this] { return _LayerCount(); });
}

IG_Layer* IG_Page::Layer(int index) {
    NQLogDebug("%s, index(%d)", "IG_Page::Layer", index);
    Lock hold(m_impl->layerMutex);
    return GuardHook("IG_Page::_Layer", static_cast<IG_Layer*>(nullptr), [&]() -> IG_Layer* {
        // Count and fetch happen under layerMutex in one guard, so an out-of-range index, or a
        // failure in either hook, gives null.
        return (index >= 0 && index < _LayerCount()) ? _Layer(index) : nullptr;
    });
}

IG_Layer* IG_Page::InsertLayer(int index) {
    NQLogDebug("%s, index(%d)", "IG_Page::InsertLayer", index);
    Lock hold(m_impl->layerMutex);
    return GuardHook("IG_Page::_InsertLayer", static_cast<IG_Layer*>(nullptr),
                       [&] { return _InsertLayer(InsertionIndex(index, _LayerCount())); });
}

bool IG_Page::RemoveLayer(int index) {
    NQLogDebug("%s, index(%d)", "IG_Page::RemoveLayer", index);
    Lock hold(m_impl->layerMutex);
    return GuardHook("IG_Page::_RemoveLayer", false,
                       [&] { return index >= 0 && index < _LayerCount() && _RemoveLayer(index); });
}

// ---- single annotations ----

int IG_Page::AnnotCount() const {
    return GuardHook("IG_Page::_AnnotCount", 0, [this] { return _AnnotCount(); });
}

IG_Annot* IG_Page::Annot(int index) const {
    NQLogDebug("%s, index(%d)", "IG_Page::Annot", index);
    Lock hold(m_impl->annotMutex);
    // The underscored hooks are not const, so this const accessor calls them through a cast
    // pointer.
    IG_Page* self = const_cast<IG_Page*>(this);
    return GuardHook("IG_Page::_Annot", static_cast<IG_Annot*>(nullptr), [&]() -> IG_Annot* {
        return (index >= 0 && index < self->_AnnotCount()) ? self->_Annot(index) : nullptr;
    });
}

namespace {
// Index of the first annotation whose ID() is id; -1 when none.
template <typename Count, typename Get>
int FindAnnotIndex(unsigned int id, Count&& count, Get&& get) {
    int n = count();
    for (int i = 0; i < n; ++i) {
        IG_Annot* annot = get(i);
        // The first match wins when IDs repeat; null entries are skipped.
        if (annot && annot->ID() == id) return i;
    }
    return -1;
}
}  // namespace

IG_Annot* IG_Page::Annot(unsigned int id) const {
    NQLogDebug("%s, id(%d)", "IG_Page::Annot", static_cast<int>(id));
    Lock hold(m_impl->annotMutex);
    IG_Page* self = const_cast<IG_Page*>(this);
    return GuardHook("IG_Page::_Annot", static_cast<IG_Annot*>(nullptr), [&]() -> IG_Annot* {
        int index = FindAnnotIndex(
            id, [&] { return self->_AnnotCount(); }, [&](int i) { return self->_Annot(i); });
        // _Annot is called again for the index found, both calls under the one lock.
        return index < 0 ? nullptr : self->_Annot(index);
    });
}

IG_Annot* IG_Page::InsertAnnot(IG_Annot* annot, int index) {
    NQLogDebug("%s, index(%d)", "IG_Page::InsertAnnot", index);
    Lock hold(m_impl->annotMutex);
    return GuardHook("IG_Page::_InsertAnnot", static_cast<IG_Annot*>(nullptr),
                       [&] { return _InsertAnnot(annot, InsertionIndex(index, _AnnotCount())); });
}

namespace {
// Sets a new annotation from the options of InsertAnnot.
void ApplyInsertOptions(IG_Annot* annot, const NQSharedPtr<const NQJson>& options) {
    // Creator and ModDate are set whether or not the options name them; each flag below is touched
    // only when its key is present.
    annot->SetCreator(options->GetString("Creator"));
    annot->SetModDate(options->GetString("ModDate"));
    // Only the state for false is set, while AnnotMatches requires both Visible(false) and
    // Visible(true).
    if (options->HasMember("Visible")) annot->SetVisible(options->GetBool("Visible", false), false);
    if (options->HasMember("Print")) annot->SetPrint(options->GetBool("Print", false));
    if (options->HasMember("NoZoom")) annot->SetNoZoom(options->GetBool("NoZoom", false));
    if (options->HasMember("NoRotate")) annot->SetNoRotate(options->GetBool("NoRotate", false));
    if (options->HasMember("ReadOnly")) annot->SetReadOnly(options->GetBool("ReadOnly", false));
    if (options->HasMember("Remark")) annot->SetRemark(options->GetString("Remark"));
    // Every member of Parameters is set as a string parameter under its own name.
    NQSharedPtr<const NQJson> parameters = options->GetMember("Parameters");
    if (!parameters) return;
    for (const CCA_String& name : parameters->MemberNames())
        annot->SetParameter(name, parameters->GetString(name));
}
}  // namespace

IG_Annot* IG_Page::InsertAnnot(G_AnnotType type, const CCA_String& subType, int index, bool flag,
                               NQSharedPtr<const NQJson> options) {
    NQLogDebug("%s, type(%d), subType(%s), index(%d)", "IG_Page::InsertAnnot", static_cast<int>(type),
               subType.c_str(), index);
    Lock hold(m_impl->annotMutex);
    return GuardHook("IG_Page::_InsertAnnot", static_cast<IG_Annot*>(nullptr), [&] {
        IG_Annot* annot = _InsertAnnot(type, subType, InsertionIndex(index, _AnnotCount()), flag);
        // Options apply only to an annotation that was created and only when they form an object;
        // anything else is ignored.
        if (annot && options && options->IsObject()) ApplyInsertOptions(annot, options);
        return annot;
    });
}

IG_Annot* IG_Page::RemoveAnnot(int index, bool flag) {
    NQLogDebug("%s, index(%d)", "IG_Page::RemoveAnnot", index);
    Lock hold(m_impl->annotMutex);
    return GuardHook("IG_Page::_RemoveAnnot", static_cast<IG_Annot*>(nullptr), [&]() -> IG_Annot* {
        // Returns the removed annotation, or null for a bad index without calling the hook.
        return (index >= 0 && index < _AnnotCount()) ? _RemoveAnnot(index, flag) : nullptr;
    });
}

IG_Annot* IG_Page::RemoveAnnot(unsigned int id, bool flag) {
    NQLogDebug("%s, id(%d)", "IG_Page::RemoveAnnot", static_cast<int>(id));
    Lock hold(m_impl->annotMutex);
    return GuardHook("IG_Page::_RemoveAnnot", static_cast<IG_Annot*>(nullptr), [&]() -> IG_Annot* {
        int index = FindAnnotIndex(
            id, [&] { return _AnnotCount(); }, [&](int i) { return _Annot(i); });
        // An unknown id gives null and removes nothing.
        return index < 0 ? nullptr : _RemoveAnnot(index, flag);
    });
}

// ---- filters ----

namespace {
// The type-mask bit that also admits annotations reporting IsSignature and adds the document's
// signature annotations.
constexpr int kSignatureMask = 0x40;

// The visibility, kind and subtype tests shared by both annotation filters.
bool AnnotMatches(IG_Annot* annot, int typeMask, const CCA_String& subType) {
    // Both visibility states must hold; an empty subType accepts every subtype, otherwise the
    // match must be exact.
    if (!annot->Visible(false) || !annot->Visible(true)) return false;
    // With the signature bit set, a signature annotation passes whatever its Type().
    bool kind = (annot->Type() & typeMask) != 0 || ((typeMask & kSignatureMask) && annot->IsSignature());
    if (!kind) return false;
    return subType.IsEmpty() || annot->SubType().Compare(subType.c_str()) == 0;
}

// Appends the annotations of the page that pass the filters and hit, then (signature mask) the
// document's signature annotations of the page that hit.
template <typename Count, typename Get, typename Hit>
void FilterAnnots(IG_Page* page, CCA_ArrayTemplate<IG_Annot*>& result, int typeMask,
                  const CCA_String& subType, const char* where, Count&& count, Get&& get, Hit&& hit) {
    // Each hook call has its own guard, so one failing annotation is skipped while the rest are
    // still tested; matches are appended to what result already holds.
    int n = GuardHook(where, 0, count);
    for (int i = 0; i < n; ++i) {
        IG_Annot* annot = GuardHook(where, static_cast<IG_Annot*>(nullptr), [&] { return get(i); });
        if (annot &&
            GuardHook(where, false, [&] { return AnnotMatches(annot, typeMask, subType) && hit(annot); }))
            result.Add(annot);
    }
    // Signature annotations come from the document and are only hit-tested, not checked for
    // visibility, type or subtype.
    if (!(typeMask & kSignatureMask) || !page->Document()) return;
    CCA_ArrayTemplate<IG_Annot*> signatures;
    GuardHook(where, [&] { page->Document()->SignatureAnnots(page->PageID(), signatures); });
    for (IG_Annot* annot : signatures)
        if (annot && GuardHook(where, false, [&] { return hit(annot); })) result.Add(annot);
}
}  // namespace

void IG_Page::AnnotsByPoint(CCA_ArrayTemplate<IG_Annot*>& result, const CCA_GPoint& point,
                            G_AnnotType typeMask, const CCA_String& subType, NQSharedPtr<const NQJson>) {
    // Calls the plugin hooks directly, without annotMutex or a range check per fetch.
    FilterAnnots(
        this, result, typeMask, subType, "IG_Page::AnnotsByPoint", [this] { return _AnnotCount(); },
        [this](int i) { return _Annot(i); }, [&](IG_Annot* a) { return a->HitTest(point.x, point.y); });
}

void IG_Page::AnnotsByRect(CCA_ArrayTemplate<IG_Annot*>& result, const CCA_GRect& rect, G_AnnotType typeMask,
                           const CCA_String& subType, NQSharedPtr<const NQJson>) {
    // Goes through AnnotCount and Annot, so each fetch takes annotMutex and rechecks its index; a
    // hit is a boundary that RectInRect finds in rect.
    FilterAnnots(
        this, result, typeMask, subType, "IG_Page::AnnotsByRect", [this] { return AnnotCount(); },
        [this](int i) { return Annot(i); }, [&](IG_Annot* a) { return rect.RectInRect(a->Boundary()) != 0; });
}

namespace {
// Walks every object of every layer and appends those that take.
template <typename Take>
void FilterPageObjects(IG_Page* page, int layerCount, CCA_ArrayTemplate<IG_PageObject*>& result,
                       const char* where, Take&& take) {
    for (int i = 0; i < layerCount; ++i) {
        // Layer takes layerMutex for each call; a null layer is skipped.
        IG_Layer* layer = page->Layer(i);
        if (!layer) continue;
        // A failing object count gives 0, so that layer adds nothing.
        int n = GuardHook(where, 0, [&] { return layer->PageObjectCount(); });
        for (int j = 0; j < n; ++j) {
            IG_PageObject* object = layer->PageObject(j);
            if (object && GuardHook(where, false, [&] { return take(object); })) result.Add(object);
        }
    }
}
}  // namespace

void IG_Page::PageObjectsByPoint(CCA_ArrayTemplate<IG_PageObject*>& result, const CCA_GPoint& point,
                                 G_PageObjType typeMask, NQSharedPtr<const NQJson> options) {
    FilterPageObjects(this, LayerCount(), result, "IG_Page::PageObjectsByPoint", [&](IG_PageObject* object) {
        // The hit test runs first and gets the options; objects of other types are dropped after
        // it.
        return object->HitTest(point.x, point.y, options) && (object->Type() & typeMask) != 0;
    });
}

void IG_Page::PageObjectsByRect(CCA_ArrayTemplate<IG_PageObject*>& result, const CCA_GRect& rect,
                                G_PageObjType typeMask, NQSharedPtr<const NQJson>) {
    FilterPageObjects(this, LayerCount(), result, "IG_Page::PageObjectsByRect", [&](IG_PageObject* object) {
        // Both the type bit and the bounds containment must hold.
        return (object->Type() & typeMask) != 0 && rect.RectInRect(object->Bounds()) != 0;
    });
}

bool IG_Page::RemovePageObject(IG_PageObject* object) {
    if (!object) return false;
    // False when the object has no appearance; otherwise the appearance removes it by ID and true
    // is returned whatever that removal did.
    return GuardHook("IG_Page::RemovePageObject", false, [object] {
        IG_Appearance* appearance = object->Appearance();
        if (!appearance) return false;
        appearance->RemovePageObject(object->ID());
        return true;
    });
}

// ---- text page ----

NQSharedPtr<NQJson> IG_Page::TextPageParseParam() {
    NQSharedPtr<const NQJson> source;
    {
        std::lock_guard<std::mutex> hold(m_impl->paramMutex);
        source = m_impl->textPageParam;
    }
    // The document's parameters are used only when the page has none of its own; with neither, the
    // defaults below apply.
    if (!source && m_impl->document) source = m_impl->document->TextPageParseParam();
    return zod::dom::MakeTextPageParam(zod::dom::ReadBool(source, "IsMerge", false),
                                      zod::dom::ReadBool(source, "IsRightToLeft", true));
}

void IG_Page::SetTextPageParseParam(NQSharedPtr<NQJson> param) {
    std::lock_guard<std::mutex> hold(m_impl->paramMutex);
    m_impl->textPageParam = std::move(param);
}

TextpageParseParam IG_Page::RebuildTextPageParseParam(NQSharedPtr<const NQJson> options) {
    NQSharedPtr<const NQJson> base = TextPageParseParam();
    // Each key comes from options when they carry it, else from the page's current parameters:
    // options with IsMerge true over a base with IsRightToLeft false give merge true and
    // right-to-left false.
    auto pick = [&](const char* key, bool def) {
        return zod::dom::HasMember(options, key) ? options->GetBool(key, def) : base->GetBool(key, def);
    };
    TextpageParseParam param;
    param.IsRightToLeft = pick("IsRightToLeft", true);
    param.IsMerge = pick("IsMerge", false);
    // Stored back on the page, so options given once persist for later text pages.
    SetTextPageParseParam(zod::dom::MakeTextPageParam(param.IsMerge, param.IsRightToLeft));
    return param;
}

IG_TextPage* IG_Page::TextPage(NQSharedPtr<const NQJson> options) {
    Lock hold(m_impl->contentMutex);
    bool force = zod::dom::ReadBool(options, "ForceReparse", false);
    // The kept text page is returned unless options ask for ForceReparse.
    if (!force && m_impl->textPage) return m_impl->textPage;
    // Detached before deletion, so that whatever follows, m_impl never keeps the deleted pointer.
    IG_TextPage* old = m_impl->textPage;
    m_impl->textPage = nullptr;
    GuardHook("IG_Page::TextPage", [old] { delete old; });
    // The content is parsed first; its result is not checked.
    ParseContent();
    TextpageParseParam param = RebuildTextPageParseParam(options);
    // A null result leaves nothing kept, so the next call builds again.
    m_impl->textPage = GuardHook("IG_Page::_TextPage", static_cast<IG_TextPage*>(nullptr),
                                   [&] { return _TextPage(param); });
    return m_impl->textPage;
}

// ---- default bodies ----

CCA_ArrayTemplate<G_Action*> IG_Page::Actions() { return CCA_ArrayTemplate<G_Action*>(); }
void IG_Page::SelectTextObjectIDs(const CCA_GRect&, CCA_ArrayTemplate<unsigned int>&) {}
bool IG_Page::AddText(const CCA_GRect&, const CCA_ObjArrayTemplate<G_TextUnit>&, CC_TextParagraphData&,
                      NQSharedPtr<const NQJson>) {
    return false;
}
void IG_Page::ParagraphFromPoint(const CCA_GPoint&, CC_TextParagraphData&) {}
bool IG_Page::EditParagraphText(const CCA_GRect&, CC_TextParagraphData&, NQSharedPtr<const NQJson>) {
    return false;
}
bool IG_Page::CustomTagByPoint(float, float, G_TreeNode*&, G_PageObjInfo*&) { return false; }
bool IG_Page::FlushToPackage() { return false; }
// The defaults describe a page with no layers, annotations or text page, on which each insert and
// remove fails.
int IG_Page::_LayerCount() const { return 0; }
IG_Layer* IG_Page::_Layer(int) { return nullptr; }
IG_Layer* IG_Page::_InsertLayer(int) { return nullptr; }
bool IG_Page::_RemoveLayer(int) { return false; }
int IG_Page::_AnnotCount() const { return 0; }
IG_Annot* IG_Page::_Annot(int) { return nullptr; }
IG_Annot* IG_Page::_InsertAnnot(IG_Annot*, int) { return nullptr; }
IG_Annot* IG_Page::_InsertAnnot(G_AnnotType, const CCA_String&, int, bool) { return nullptr; }
IG_Annot* IG_Page::_RemoveAnnot(int, bool) { return nullptr; }
IG_TextPage* IG_Page::_TextPage(TextpageParseParam) { return nullptr; }
