// Navigation records: the payloads of outline, bookmark and custom-tag trees (each both a G_Object
// and a G_NodeData), and the page-object references and descriptions the document model returns.
// Field access and JSON conventions: see <zodedado/g_object.h>.
#pragma once

#include <zodedado/g_action.h>
#include <zodedado/g_object.h>
#include <zodedado/g_treenode.h>

// A page and a list of object identifiers on it.
class ZODEDADO_API G_PageObjRef : public G_Object {
public:
    G_PageObjRef() = default;
    G_PageObjRef(const G_PageObjRef&) = default;
    G_PageObjRef& operator=(const G_PageObjRef&) = default;
    ~G_PageObjRef() override;

    // JSON: "PageID", "ObjRef" (array of integers, appended when read).
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    uint32_t pageID = 0;
    CCA_ArrayTemplate<unsigned int> objIDs;
};

// A page object's page index, kind and outline.
class ZODEDADO_API G_PageObjInfo : public G_Object {
public:
    G_PageObjInfo() = default;
    G_PageObjInfo(const G_PageObjInfo&) = default;
    G_PageObjInfo& operator=(const G_PageObjInfo&) = default;
    ~G_PageObjInfo() override;

    // JSON: "PageIndex", "ObjType" (word), "PathData" (written only: the reader keeps the path).
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    int32_t pageIndex = 0;
    G_PageObjType objType = G_PageObjUnknown;
    CCA_Path path;
};

// Outline item: a title and the actions run when it is chosen. Node type "Outline".
class ZODEDADO_API G_OutlineItem : public G_Object, public G_NodeData {
public:
    G_OutlineItem();
    // Copies every field; each action is copied into a new action of the same class.
    G_OutlineItem(const G_OutlineItem& other);
    // Deletes this item's actions and replaces them with copies of other's.
    G_OutlineItem& operator=(const G_OutlineItem& other);
    ~G_OutlineItem() override;  // deletes every action

    // JSON: "Type", "Text", "Title", "Count", "Expanded" (read default false), "Actions" (each element
    // becomes a new action of the class its "ActionType" names, default Goto, appended to actions).
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_String title;
    int32_t count = 0;
    bool expanded = true;
    CCA_ArrayTemplate<G_Action*> actions;  // owned; append actions made with new
};

// Bookmark: a named destination. Node type "Bookmark".
class ZODEDADO_API G_Bookmark : public G_Object, public G_NodeData {
public:
    G_Bookmark();
    G_Bookmark(const G_Bookmark& other);
    G_Bookmark& operator=(const G_Bookmark& other);
    ~G_Bookmark() override;

    // JSON: "Type", "Text", "BookmarkName", "Dest".
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_String bookmarkName;
    G_Dest* const dest;  // owned; exists for the bookmark's whole life
};

// Custom tag: a named tag with its data and the page objects it marks. Node type "CustomTag".
class ZODEDADO_API G_CustomTagItem : public G_Object, public G_NodeData {
public:
    G_CustomTagItem();
    G_CustomTagItem(const G_CustomTagItem& other);
    G_CustomTagItem& operator=(const G_CustomTagItem& other);
    ~G_CustomTagItem() override;  // deletes every page object reference

    // JSON: "Type", "Text", "CustomTagName", "ObjData" (strings), "PageObjRef" (objects); arrays are
    // appended when read.
    void FromJson(NQSharedPtr<const NQJson> json) override;
    NQSharedPtr<NQJson> ToJson() override;

    CCA_String customTagName;
    CCA_ArrayTemplate<CCA_String> objData;
    CCA_ArrayTemplate<G_PageObjRef*> pageObjRefs;  // owned; append references made with new
};
