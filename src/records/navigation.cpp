// Navigation records: outline items, bookmarks, custom tags and page-object references / descriptions.
#include <zodedado/g_navigation.h>

#include "records/record_util.h"

#include <cstdint>

namespace {

// Deletes each owned element and then empties the array, so the destructors and assignment
// operators leave no pointers to freed objects behind.
template <typename T>
void DeleteAll(CCA_ArrayTemplate<T*>& items) {
    for (T* item : items) delete item;
    items.RemoveAll();
}

// Appends deep copies to `to` without clearing it. Entries CloneAction cannot copy (null ones, or
// classes outside the five action kinds) are skipped, so the copy can hold fewer actions than the
// source.
void CopyActions(const CCA_ArrayTemplate<G_Action*>& from, CCA_ArrayTemplate<G_Action*>& to) {
    for (const G_Action* action : from)
        if (G_Action* copy = CloneAction(action)) to.Add(copy);
}

// Appends a fresh G_PageObjRef for each non-null source entry, so the two arrays never share
// elements; null entries are dropped.
void CopyRefs(const CCA_ArrayTemplate<G_PageObjRef*>& from, CCA_ArrayTemplate<G_PageObjRef*>& to) {
    for (const G_PageObjRef* ref : from)
        if (ref) to.Add(new G_PageObjRef(*ref));
}

// Writes the node fields under "Type" and "Text", the same keys ReadNodeData reads, so each record
// here round-trips its node data.
void WriteNodeData(NQJson& json, const G_NodeData& data) {
    json.SetString("Type", data.nodeType);
    json.SetString("Text", data.nodeText);
}

void ReadNodeData(G_NodeData& data, const NQJson& json) {
    data.nodeType = json.GetString("Type");
    data.nodeText = json.GetString("Text");
}

}  // namespace

// ---- G_PageObjRef ----

G_PageObjRef::~G_PageObjRef() = default;

// A null json leaves the record untouched. IDs are appended to objIDs rather than replacing them,
// so reading into a filled record adds to what it already holds.
void G_PageObjRef::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    pageID = json->GetUInt("PageID", 0);
    ForEachElement(*json, "ObjRef", [this](const NQJson& array, int i) {
        // Identifiers are unsigned: read wide so that those above INT32_MAX survive a round trip;
        // anything outside both ranges reads as 0.
        int64_t id = array.GetInt64At(i, 0);
        // Example: an ID of 3000000000 written by ToJson reads back as 3000000000, while
        // 5000000000 lies above UINT32_MAX and becomes 0.
        objIDs.Add(id >= INT32_MIN && id <= UINT32_MAX ? static_cast<unsigned int>(id) : 0u);
    });
}

// Always writes an "ObjRef" array, empty when objIDs is empty, and FromJson reads that as no
// elements.
NQSharedPtr<NQJson> G_PageObjRef::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetUInt("PageID", pageID);
    NQSharedPtr<NQJson> ids = json->AddArray("ObjRef");
    for (unsigned int id : objIDs) ids->AppendUInt(id);
    return json;
}

// ---- G_PageObjInfo ----

G_PageObjInfo::~G_PageObjInfo() = default;

void G_PageObjInfo::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    pageIndex = json->GetInt("PageIndex", 0);
    // A missing or unknown word maps to G_PageObjUnknown, the first row of the page-object word
    // table.
    objType = PageObjTypeFromString(json->GetString("ObjType"));
    // "PathData" is written for display only; the path keeps its value.
}

NQSharedPtr<NQJson> G_PageObjInfo::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetInt("PageIndex", pageIndex);
    json->SetString("ObjType", PageObjTypeToString(objType));
    json->SetMember("PathData", NQJsonHelper::FromPath(path));
    return json;
}

// ---- G_OutlineItem ----

G_OutlineItem::G_OutlineItem() : G_NodeData("Outline", "", nullptr) {}

// The node part is built afresh with the fixed "Outline" type and only the source's text. Actions
// are deep-copied, so each item owns, and later deletes, its own.
G_OutlineItem::G_OutlineItem(const G_OutlineItem& other)
    : G_Object(other),
      G_NodeData("Outline", other.nodeText, nullptr),
      title(other.title),
      count(other.count),
      expanded(other.expanded) {
    CopyActions(other.actions, actions);
}

G_OutlineItem& G_OutlineItem::operator=(const G_OutlineItem& other) {
    // Without this check DeleteAll would free this item's actions, which are also the source's,
    // before CopyActions reads them.
    if (this == &other) return *this;
    G_NodeData::operator=(other);
    title = other.title;
    count = other.count;
    expanded = other.expanded;
    // The old actions are freed before the copies go in, because CopyActions only appends.
    DeleteAll(actions);
    CopyActions(other.actions, actions);
    return *this;
}

G_OutlineItem::~G_OutlineItem() { DeleteAll(actions); }

// Scalar fields fall back to empty, 0 and false when absent; actions are appended to those already
// held.
void G_OutlineItem::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadNodeData(*this, *json);
    title = json->GetString("Title");
    count = json->GetInt("Count", 0);
    expanded = json->GetBool("Expanded", false);
    ForEachElement(*json, "Actions", [this](const NQJson& array, int i) {
        NQSharedPtr<const NQJson> element = array.At(i);
        // A null element takes its type from an empty string, which maps to Goto, the first word
        // of the action table.
        G_Action* action =
            NewAction(ActionTypeFromString(element ? element->GetString("ActionType") : CCA_String()));
        action->FromJson(element);
        actions.Add(action);
    });
}

NQSharedPtr<NQJson> G_OutlineItem::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    WriteNodeData(*json, *this);
    json->SetString("Title", title);
    json->SetInt("Count", count);
    json->SetBool("Expanded", expanded);
    NQSharedPtr<NQJson> array = json->AddArray("Actions");
    // Null entries are skipped, so the written array can be shorter than actions.
    for (G_Action* action : actions)
        if (action) array->AppendValue(action->ToJson());
    return json;
}

// ---- G_Bookmark ----

G_Bookmark::G_Bookmark() : G_NodeData("Bookmark", "", nullptr), dest(new G_Dest()) {}

// Every constructor allocates dest, so the copy can dereference other.dest and give this bookmark
// its own G_Dest.
G_Bookmark::G_Bookmark(const G_Bookmark& other)
    : G_Object(other),
      G_NodeData("Bookmark", other.nodeText, nullptr),
      bookmarkName(other.bookmarkName),
      dest(new G_Dest(*other.dest)) {}

// Assigns into the existing dest instead of replacing it, so the object this bookmark owns stays
// the same.
G_Bookmark& G_Bookmark::operator=(const G_Bookmark& other) {
    G_NodeData::operator=(other);
    bookmarkName = other.bookmarkName;
    *dest = *other.dest;
    return *this;
}

G_Bookmark::~G_Bookmark() { delete dest; }

void G_Bookmark::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadNodeData(*this, *json);
    bookmarkName = json->GetString("BookmarkName");
    dest->FromJson(json->GetMember("Dest"));
}

NQSharedPtr<NQJson> G_Bookmark::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    WriteNodeData(*json, *this);
    json->SetString("BookmarkName", bookmarkName);
    json->SetMember("Dest", dest->ToJson());
    return json;
}

// ---- G_CustomTagItem ----

G_CustomTagItem::G_CustomTagItem() : G_NodeData("CustomTag", "", nullptr) {}

// Copies the tag name and object data by value and deep-copies each page-object reference, so
// destroying either item leaves the other's refs intact.
G_CustomTagItem::G_CustomTagItem(const G_CustomTagItem& other)
    : G_Object(other),
      G_NodeData("CustomTag", other.nodeText, nullptr),
      customTagName(other.customTagName),
      objData(other.objData) {
    CopyRefs(other.pageObjRefs, pageObjRefs);
}

G_CustomTagItem& G_CustomTagItem::operator=(const G_CustomTagItem& other) {
    // Guards self-assignment, since DeleteAll would otherwise free the very refs CopyRefs is about
    // to copy.
    if (this == &other) return *this;
    G_NodeData::operator=(other);
    customTagName = other.customTagName;
    objData = other.objData;
    DeleteAll(pageObjRefs);
    CopyRefs(other.pageObjRefs, pageObjRefs);
    return *this;
}

G_CustomTagItem::~G_CustomTagItem() { DeleteAll(pageObjRefs); }

void G_CustomTagItem::FromJson(NQSharedPtr<const NQJson> json) {
    if (!json) return;
    ReadNodeData(*this, *json);
    customTagName = json->GetString("CustomTagName");
    // Each "ObjData" string is appended to objData, after whatever it already holds.
    ForEachElement(*json, "ObjData",
                   [this](const NQJson& array, int i) { objData.Add(array.GetStringAt(i)); });
    ForEachElement(*json, "PageObjRef", [this](const NQJson& array, int i) {
        // A ref is allocated for every element. A null element leaves it as constructed, because
        // G_PageObjRef::FromJson returns at once on null.
        auto* ref = new G_PageObjRef();
        ref->FromJson(array.At(i));
        pageObjRefs.Add(ref);
    });
}

NQSharedPtr<NQJson> G_CustomTagItem::ToJson() {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    WriteNodeData(*json, *this);
    json->SetString("CustomTagName", customTagName);
    NQSharedPtr<NQJson> data = json->AddArray("ObjData");
    for (const CCA_String& text : objData) data->AppendString(text);
    NQSharedPtr<NQJson> refs = json->AddArray("PageObjRef");
    for (G_PageObjRef* ref : pageObjRefs)
        if (ref) refs->AppendValue(ref->ToJson());
    return json;
}
