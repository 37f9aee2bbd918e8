/*
 * Adapts one ofd::Document model to the host's IG_Document interface. Outlines, bookmarks, custom
 * tags, document actions and signature seals are converted into host records on first request and
 * cached in members. Metadata, preferences, permissions, attachments and page edits are passed to
 * the model on each call. MakeActions, also used by annotations, turns model actions into host
 * action objects, and package_ supplies the package-level fields of MetadataJson.
 */
#include <ravuzudez/nq_json.h>

#include <cmath>

#include "ofd_dom.h"
#include "ofd_draw.h"

namespace ofdcore {

namespace {

// Any other type word, including an empty one, is treated as XYZ.
G_Dest::DestType DestTypeOf(const std::string& t) {
    if (t == "Fit") return G_Dest::Fit;
    if (t == "FitH") return G_Dest::FitH;
    if (t == "FitV") return G_Dest::FitV;
    if (t == "FitR") return G_Dest::FitR;
    return G_Dest::XYZ;
}

void FillDest(G_Dest& d, const ofd::Dest& src, ofd::Document& doc) {
    d.type = DestTypeOf(src.type);
    d.pageID = src.pageId;
    // The page index is looked up from the page id in the model.
    d.pageIndex = doc.PageIndexById(src.pageId);
    d.left = static_cast<float>(src.left);
    d.right = static_cast<float>(src.right);
    d.top = static_cast<float>(src.top);
    d.bottom = static_cast<float>(src.bottom);
    d.zoom = static_cast<float>(src.zoom);
}

// Each item gets a new record carrying its converted actions. The record is deleted here only when
// AddSubNode returns null, and in that case the item's children are skipped too.
void AddOutline(G_TreeNode* parent, const ofd::OutlineItem& item, ofd::Document& doc) {
    auto* data = new G_OutlineItem;
    data->title = item.title;
    data->nodeText = item.title;
    data->count = item.count;
    data->expanded = item.expanded;
    for (auto& a : MakeActions(item.actions, doc)) data->actions.Add(a.release());
    G_TreeNode* node = parent->AddSubNode(-1, data);
    if (!node) {
        delete data;
        return;
    }
    for (const ofd::OutlineItem& c : item.children) AddOutline(node, c, doc);
}

void AddTag(G_TreeNode* parent, const ofd::TagNode& tag) {
    auto* data = new G_CustomTagItem;
    data->customTagName = tag.name;
    data->nodeText = tag.name;
    // Empty tag text adds no objData entry.
    if (!tag.text.empty()) data->objData.Add(CCA_String(tag.text));
    // References are grouped by page id in order of first appearance. (3,10), (5,11), (3,12)
    // become page 3: [10,12] and page 5: [11].
    for (const auto& [page, id] : tag.objectRefs) {
        G_PageObjRef* ref = nullptr;
        for (int i = 0; i < data->pageObjRefs.GetSize(); ++i)
            if (data->pageObjRefs[i]->pageID == page) ref = data->pageObjRefs[i];
        if (!ref) {
            ref = new G_PageObjRef;
            ref->pageID = page;
            data->pageObjRefs.Add(ref);
        }
        ref->objIDs.Add(id);
    }
    G_TreeNode* node = parent->AddSubNode(-1, data);
    if (!node) {
        delete data;
        return;
    }
    for (const ofd::TagNode& c : tag.children) AddTag(node, c);
}

// View preferences travel in G_Preferences' numbered fields: value1 page mode, value2 page layout,
// value3 tab display, value4 zoom mode, value5 zoom in percent; flag1..3 show the toolbar, menu bar
// and window controls (the negation of OFD's Hide* flags); flag4 is unused and stays true.
const char* const kPageModes[] = {"None",          "FullScreen", "UseOutlines", "UseThumbs",
                                  "UseCustomTags", "UseLayers",  "UseAttatchs", "UseBookmarks"};
const char* const kPageLayouts[] = {"OnePage",    "OneColumn", "TwoPageL",
                                    "TwoColumnL", "TwoPageR",  "TwoColumnR"};
const char* const kTabDisplays[] = {"DocTitle", "FileName"};
const char* const kZoomModes[] = {"Default", "FitHeight", "FitWidth", "FitRect"};

// The position in a table is the numeric value stored in the record. An unknown word gives the
// fallback, so an empty page layout becomes 1 (OneColumn).
template <size_t N>
int IndexOf(const char* const (&words)[N], const std::string& w, int fallback) {
    for (size_t i = 0; i < N; ++i)
        if (w == words[i]) return static_cast<int>(i);
    return fallback;
}
// An index outside the table gives the fallback word.
template <size_t N>
std::string WordOf(const char* const (&words)[N], int i, const char* fallback) {
    return i >= 0 && static_cast<size_t>(i) < N ? words[i] : fallback;
}

G_Preferences ToRecord(const ofd::Preferences& p) {
    G_Preferences g;
    g.value1 = IndexOf(kPageModes, p.pageMode, 0);
    g.value2 = IndexOf(kPageLayouts, p.pageLayout, 1);
    g.value3 = IndexOf(kTabDisplays, p.tabDisplay, 0);
    g.value4 = IndexOf(kZoomModes, p.zoomMode, 0);
    // Zoom is stored as a rounded percent: 1.25 gives 125 and 0.333 gives 33.
    g.value5 = static_cast<int32_t>(std::lround(p.zoom * 100));
    g.flag1 = !p.hideToolbar;
    g.flag2 = !p.hideMenubar;
    g.flag3 = !p.hideWindowUI;
    return g;
}

}  // namespace

// Only Goto, URI, GotoA, Sound and Movie are converted; other kinds are skipped. Events map PO to
// PO, CLICK to CLICK and anything else to DO, and a region is added when the action has one.
std::vector<std::unique_ptr<G_Action>> MakeActions(const std::vector<ofd::Action>& actions,
                                                   ofd::Document& doc) {
    std::vector<std::unique_ptr<G_Action>> out;
    for (const ofd::Action& a : actions) {
        std::unique_ptr<G_Action> g;
        if (a.kind == "Goto") {
            auto go = std::make_unique<G_ActionGoto>();
            // Without a destination, the constructed dest is left as it is.
            if (a.hasDest) FillDest(*go->dest, a.dest, doc);
            go->bookmarkName = a.bookmark;
            g = std::move(go);
        } else if (a.kind == "URI") {
            auto u = std::make_unique<G_ActionURI>();
            u->uri = a.uri;
            u->base = a.base;
            g = std::move(u);
        } else if (a.kind == "GotoA") {
            auto ga = std::make_unique<G_ActionGotoA>();
            ga->attachID = a.attachId;
            ga->newWindow = a.newWindow;
            g = std::move(ga);
        } else if (a.kind == "Sound") {
            auto s = std::make_unique<G_ActionSound>();
            s->resourceID = a.resourceId;
            s->volume = a.volume;
            s->repeat = a.repeat;
            s->synchronous = a.synchronous;
            g = std::move(s);
        } else if (a.kind == "Movie") {
            auto m = std::make_unique<G_ActionMovie>();
            m->resourceID = a.resourceId;
            // An unknown operation word falls back to Play.
            m->op = a.op == "Stop"     ? G_ActionMovie::Stop
                    : a.op == "Pause"  ? G_ActionMovie::Pause
                    : a.op == "Resume" ? G_ActionMovie::Resume
                                       : G_ActionMovie::Play;
            g = std::move(m);
        } else {
            continue;
        }
        g->eventType = a.event == "PO" ? G_Action::PO : a.event == "CLICK" ? G_Action::CLICK : G_Action::DO;
        if (a.region) g->region.AppendRect(ToRect(*a.region));
        out.push_back(std::move(g));
    }
    return out;
}

OfdDocument::OfdDocument(OfdPackage* package, ofd::Document* model, int docIndex, int versionIndex)
    : IG_Document(docIndex, versionIndex), package_(package), model_(model) {}

// Pages opened through this document are closed when it is destroyed.
OfdDocument::~OfdDocument() { CloseAllPage(); }

int OfdDocument::TemplatePageCount() { return static_cast<int>(model_->Templates().size()); }

// An index out of range gives 0.
unsigned int OfdDocument::TemplatePageID(int index) {
    const auto& t = model_->Templates();
    return index >= 0 && static_cast<size_t>(index) < t.size() ? t[static_cast<size_t>(index)].id : 0;
}

CCA_String OfdDocument::TemplatePageName(unsigned int templateID) {
    for (const auto& t : model_->Templates())
        if (t.id == templateID) return CCA_String(t.name);
    return CCA_String();
}

// The template's zorder text is returned as its type; an unknown id gives an empty string.
CCA_String OfdDocument::TemplatePageType(unsigned int templateID) {
    for (const auto& t : model_->Templates())
        if (t.id == templateID) return CCA_String(t.zorder);
    return CCA_String();
}

// Replaces any earlier tree with one built from a copy of the model's outline list.
bool OfdDocument::CreateOutlines() {
    std::vector<ofd::OutlineItem> items = model_->Outlines();
    outlines_.reset(G_TreeNode::CreateRoot());
    for (const auto& item : items) AddOutline(outlines_.get(), item, *model_);
    return true;
}

// When the model has no outlines, null is returned and nothing is cached, so outlines added later
// are picked up on the next call.
G_TreeNode* OfdDocument::Outlines() {
    if (!outlines_) {
        if (model_->Outlines().empty()) return nullptr;
        CreateOutlines();
    }
    return outlines_.get();
}

bool OfdDocument::CreateBookmarks() {
    bookmarks_.reset(G_TreeNode::CreateRoot());
    for (const ofd::Bookmark& b : model_->Bookmarks()) {
        auto* data = new G_Bookmark;
        data->bookmarkName = b.name;
        data->nodeText = b.name;
        FillDest(*data->dest, b.dest, *model_);
        if (!bookmarks_->AddSubNode(-1, data)) delete data;
    }
    return true;
}

// Same lazy rule as Outlines: no bookmarks gives null without caching.
G_TreeNode* OfdDocument::Bookmarks() {
    if (!bookmarks_) {
        if (model_->Bookmarks().empty()) return nullptr;
        CreateBookmarks();
    }
    return bookmarks_.get();
}

// The trees are built on the first call only and are not rebuilt on later calls.
int OfdDocument::CustomTagsCount() {
    if (!tagsBuilt_) {
        tagsBuilt_ = true;
        for (const ofd::CustomTag& t : model_->CustomTags()) {
            std::unique_ptr<G_TreeNode> root(G_TreeNode::CreateRoot());
            AddTag(root.get(), t.root);
            tags_.push_back(std::move(root));
        }
    }
    return static_cast<int>(tags_.size());
}

G_TreeNode* OfdDocument::CustomTag(int index) {
    int n = CustomTagsCount();
    return index >= 0 && index < n ? tags_[static_cast<size_t>(index)].get() : nullptr;
}

CCA_ObjArrayTemplate<G_Font> OfdDocument::Fonts() {
    CCA_ObjArrayTemplate<G_Font> out;
    for (const auto& [id, f] : model_->Res().fonts) {
        G_Font g;
        g.fontName = f.name;
        g.familyName = f.family;
        g.charset = f.charset;
        g.serif = f.serif;
        g.bold = f.bold;
        g.italic = f.italic;
        g.fixedWidth = f.fixedWidth;
        g.fontFile = f.file;
        out.Add(g);
    }
    return out;
}

// Cached once non-empty; a document without actions converts its empty list again on each call.
CCA_ArrayTemplate<G_Action*> OfdDocument::Actions() {
    if (actions_.empty()) actions_ = MakeActions(model_->DocActions(), *model_);
    CCA_ArrayTemplate<G_Action*> out;
    for (auto& a : actions_) out.Add(a.get());
    return out;
}

// Returns false only when both dates are empty; otherwise either date may still be empty.
bool OfdDocument::ValidPeriod(CCA_String& start, CCA_String& end) {
    ofd::Permissions p = model_->GetPermissions();
    if (p.startDate.empty() && p.endDate.empty()) return false;
    start = p.startDate;
    end = p.endDate;
    return true;
}

int OfdDocument::Copies() { return model_->GetPermissions().copies; }

int OfdDocument::InitAuthorityType() const {
    return model_->GetPermissions().edit ? 0 : IG_AUTHORITY_READONLY;
}

// A negative authority_ means none has been set, so the value derived from the edit permission is
// used. A call with current false is ignored.
int OfdDocument::AuthorityType(bool current) const {
    return current && authority_ >= 0 ? authority_ : InitAuthorityType();
}

void OfdDocument::SetAuthorityType(int authority, bool current) {
    if (current) authority_ = authority;
}

G_Preferences OfdDocument::InitViewPreferences() const { return ToRecord(ofd::Preferences{}); }

bool OfdDocument::ViewPreferences(G_Preferences& preferences) const {
    preferences = ToRecord(model_->GetPreferences());
    return true;
}

// The inverse of ToRecord: out-of-range indices fall back to the default words, and a value5 of
// 150 gives zoom 1.5 while 0 or less gives 0.
void OfdDocument::SetViewPreferences(const G_Preferences& g) {
    ofd::Preferences p;
    p.pageMode = WordOf(kPageModes, g.value1, "None");
    p.pageLayout = WordOf(kPageLayouts, g.value2, "OneColumn");
    p.tabDisplay = WordOf(kTabDisplays, g.value3, "DocTitle");
    p.zoomMode = WordOf(kZoomModes, g.value4, "Default");
    p.zoom = g.value5 > 0 ? g.value5 / 100.0 : 0;
    p.hideToolbar = !g.flag1;
    p.hideMenubar = !g.flag2;
    p.hideWindowUI = !g.flag3;
    model_->SetPreferences(p);
}

G_MetaDatas OfdDocument::AllMetadatas() const {
    G_MetaDatas m;
    ofd::Document& d = *model_;
    m.docID = d.Metadata("DocID");
    m.title = d.Metadata("Title");
    m.author = d.Metadata("Author");
    m.subject = d.Metadata("Subject");
    m.abstract = d.Metadata("Abstract");
    m.creationDate = d.Metadata("CreationDate");
    m.modDate = d.Metadata("ModDate");
    std::string usage = d.Metadata("DocUsage");
    // DocUsage is copied only when non-empty, so the record's default is kept otherwise.
    if (!usage.empty()) m.docUsage = usage;
    m.cover = d.Metadata("Cover");
    m.keywords = d.Metadata("Keywords");
    m.creator = d.Metadata("Creator");
    m.creatorVersion = d.Metadata("CreatorVersion");
    for (const auto& [k, v] : d.CustomData()) m.customDatas.SetAt(k.c_str(), CCA_String(v));
    return m;
}

CCA_String OfdDocument::Metadata(const CCA_String& key) const {
    return CCA_String(model_->Metadata(key.str()));
}

void OfdDocument::SetMetadata(const CCA_String& key, const CCA_String& value) {
    model_->SetMetadata(key.str(), value.str());
}

void OfdDocument::RemoveMetadata(const CCA_String& key) { model_->RemoveMetadata(key.str()); }

// Appends every page of the other OFD document to this one. The document is parsed first, and
// PagesAdded is told how far the page count grew.
NQErrorCode OfdDocument::MergeDocument(IG_Document* other, NQSharedPtr<const NQJson> options,
                                       IG_TaskMonitor* monitor) {
    OfdDocument* src = dynamic_cast<OfdDocument*>(other);
    if (!src) {
        LogError("OfdDocument::MergeDocument: the other document is not an OFD document of this component");
        return NQ_ERR_INVALID_PARAM;
    }
    if (!CanEditPages()) return NQ_ERR_NOT_SUPPORTED;
    ParseDocument();
    std::vector<size_t> pages;
    for (size_t i = 0; i < src->Model().PageCount(); ++i) pages.push_back(i);
    size_t before = model_->PageCount();
    std::string error;
    if (!model_->AppendPagesFrom(src->Model(), pages, &error)) {
        LogError("OfdDocument::MergeDocument: %s", error.c_str());
        return NQ_ERR_PARSE_DOCUMENT;
    }
    PagesAdded(static_cast<int>(model_->PageCount() - before));
    return NQ_OK;
}

bool OfdDocument::_LoadSignature() {
    signatures_ = model_->Signatures();
    return true;
}

// Seal annotations for all pages are built once and kept in two index-aligned vectors with their
// page ids. A signature id of 0 is stored as 1, so signatureId_ is nonzero and Type reports a
// seal.
void OfdDocument::SignatureAnnots(unsigned int pageID, CCA_ArrayTemplate<IG_Annot*>& annots) {
    LoadSignature();
    if (signatureAnnots_.empty()) {
        for (const ofd::Signature& s : signatures_)
            for (const ofd::StampAnnot& st : s.stamps) {
                signatureAnnots_.push_back(std::make_unique<OfdAnnot>(nullptr, st, s.id ? s.id : 1));
                signatureAnnotPages_.push_back(st.pageRef);
            }
    }
    for (size_t i = 0; i < signatureAnnots_.size(); ++i)
        if (signatureAnnotPages_[i] == pageID) annots.Add(signatureAnnots_[i].get());
}

int OfdDocument::SignatureCount() {
    LoadSignature();
    return static_cast<int>(signatures_.size());
}

CCA_ObjArrayTemplate<G_AttachmentInfo> OfdDocument::Attachments() {
    CCA_ObjArrayTemplate<G_AttachmentInfo> out;
    for (const ofd::Attachment& a : model_->Attachments()) {
        G_AttachmentInfo g;
        g.name = a.name;
        g.format = a.format;
        g.creationDate = a.creationDate;
        // The size of the data, not the declared Size (often wrong or 0), to a thousandth of a KB (about a
        // byte): what a float holds and JSON readers print back unchanged.
        g.size = static_cast<float>(std::round(a.dataSizeKB * 1000.0) / 1000.0);
        g.fileLoc = a.file;
        g.attachID = a.id;
        g.visible = a.visible;
        out.Add(g);
    }
    return out;
}

// A null writer or a failed read returns false, and the result of WriteBlock is returned as is.
bool OfdDocument::ReadAttachment(unsigned int attachID, ICA_StreamWriter* out) {
    if (!out) return false;
    ofd::Bytes data;
    std::string error;
    if (!model_->ReadAttachment(attachID, data, &error)) {
        LogError("OfdDocument::ReadAttachment: %s", error.c_str());
        return false;
    }
    return out->WriteBlock(data.data(), data.size());
}

unsigned int OfdDocument::AddAttachment(const CCA_String& name, const CCA_String& format, const uint8_t* data,
                                        uint32_t size) {
    // Null data with a nonzero size is refused with 0; null data with size 0 adds an empty
    // attachment. A failed add also returns 0.
    if (!data && size) return 0;
    std::string error;
    uint32_t id = model_->AddAttachment(name.str(), format.str(), ofd::Bytes(data, data + size), &error);
    if (!id) LogError("OfdDocument::AddAttachment: %s", error.c_str());
    return id;
}

bool OfdDocument::RemoveAttachment(unsigned int attachID) { return model_->RemoveAttachment(attachID); }

NQSharedPtr<NQJson> OfdDocument::MetadataJson() {
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    for (const char* key : ofd::kMetadataKeys) j->SetString(key, model_->Metadata(key).c_str());
    NQSharedPtr<NQJson> custom = j->AddObject("CustomDatas");
    for (const auto& [k, v] : model_->CustomData()) custom->SetString(k.c_str(), v.c_str());
    // Version and DocType come from the root of the package's OFD part; a missing attribute gives
    // an empty string.
    pugi::xml_node root = package_->Model().OfdPart()->Root();
    j->SetString("Version", root.attribute("Version").value());
    j->SetString("DocType", root.attribute("DocType").value());
    j->SetInt("DocumentCount", package_->Model().DocumentCount());
    j->SetInt("PageCount", static_cast<int>(model_->PageCount()));
    NQSharedPtr<NQJson> box = j->AddObject("PageArea");
    const ofd::Box& b = model_->DocumentBox();
    box->SetDouble("X", b.x);
    box->SetDouble("Y", b.y);
    box->SetDouble("Width", b.w);
    box->SetDouble("Height", b.h);
    j->SetInt("TemplateCount", static_cast<int>(model_->Templates().size()));
    j->SetInt("FontCount", static_cast<int>(model_->Res().fonts.size()));
    // SignatureCount loads the signatures if they have not been loaded yet.
    j->SetInt("SignatureCount", SignatureCount());
    NQSharedPtr<NQJson> atts = j->AddArray("Attachments");
    for (G_AttachmentInfo& a : Attachments()) atts->AppendValue(a.ToJson());
    j->SetInt("OutlineCount", static_cast<int>(model_->Outlines().size()));
    j->SetInt("CustomTagCount", CustomTagsCount());
    return j;
}

IG_Page* OfdDocument::_LoadPage(int index) { return new OfdPage(this, index); }

IG_Page* OfdDocument::_InsertPage(int index, float width, float height) {
    int count = PageCount();
    // A negative index appends at the end: with 4 pages, index -1 gives position 4.
    size_t position = index < 0 ? static_cast<size_t>(count) : static_cast<size_t>(index);
    std::string error;
    if (!model_->InsertPage(position, width, height, &error)) {
        LogError("OfdDocument::InsertPage: %s", error.c_str());
        return nullptr;
    }
    return new OfdPage(this, static_cast<int>(position));
}

void OfdDocument::_RemovePage(int index) { model_->RemovePage(static_cast<size_t>(index)); }

void OfdDocument::_SwapPage(int firstIndex, int secondIndex) {
    model_->SwapPages(static_cast<size_t>(firstIndex), static_cast<size_t>(secondIndex));
}

void OfdDocument::_MovePage(int fromIndex, int toIndex) {
    model_->MovePage(static_cast<size_t>(fromIndex), static_cast<size_t>(toIndex));
}

}  // namespace ofdcore
