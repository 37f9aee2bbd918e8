// Page, layer, appearance, page objects and text page of the exported document model.
//
// IG_Page pairs public operations written once in the library (logging, locking, index checks,
// one-time parsing, filtering) with hooks the plugin implements. A page holds layers (IG_Layer),
// each showing one appearance (IG_Appearance), the container of page objects (IG_PageObject and its
// kinds); it also holds annotations (IG_Annot, <zodedado/ig_annot.h>) and a text page built on
// demand (IG_TextPage).
//
// Index rules: getters and removers accept 0 .. count-1 and otherwise return null/false without
// asking the plugin; inserters turn an index < -1 or >= count into -1, meaning "append".
// Reserved slots (_ReservedN) are described in <zodedado/ig_package.h>.
#pragma once

#include <zodedado/ig_package.h>
#include <zodedado/nq_device.h>

class IG_Layer;
class IG_Appearance;
class IG_PageObject;
class IG_TextPage;
class IG_Annot;
// Paragraph data exchanged by the text-editing operations; defined by the plugin that offers them.
class CC_TextParagraphData;

// Options of a text-page build, passed by value to IG_Page::_TextPage.
struct TextpageParseParam {
    bool IsMerge = false;
    bool IsRightToLeft = true;
};

// A page of an IG_Document. Created by the plugin in _LoadPage / _InsertPage and owned by its
// document, which deletes it: hosts never delete pages, they close them (IG_Document::ClosePage).
class ZODEDADO_API IG_Page {
    friend class IG_Document;

protected:
    IG_Page(IG_Document* document, int index);
    // Does not delete the kept text page: that is the derived page's concern.
    virtual ~IG_Page();

public:
    IG_Page(const IG_Page&) = delete;
    IG_Page& operator=(const IG_Page&) = delete;

    virtual float Width() = 0;
    virtual float Height() = 0;
    virtual int Rotate() = 0;
    virtual void _Reserved1() = 0;
    // The page's current position in its document (kept up to date through page edits).
    virtual int PageIndex() const;
    virtual IG_Document* Document();
    virtual const IG_Document* Document() const;
    // True once ParseContent has run, whatever its result.
    virtual bool IsParsed() const;
    // Parses the content once (_ParseContent); later calls return the first result: 0, or 0x200000c.
    virtual NQErrorCode ParseContent();
    virtual void _Reserved2() = 0;
    virtual void _Reserved3() = 0;
    virtual int TemplatePageCount();
    virtual unsigned int TemplatePageID(int index);
    virtual int LayerCount() const;
    // Layer at index (owned by the plugin); null when out of range.
    virtual IG_Layer* Layer(int index);
    // A new layer before index (appended for out-of-range indices); null when the plugin cannot.
    virtual IG_Layer* InsertLayer(int index);
    virtual bool RemoveLayer(int index);
    // True once LoadAnnot has run, whatever its result.
    virtual bool AnnotIsLoaded() const;
    // Loads the annotations once (_LoadAnnot); later calls return the first result: 0, or 0x200000d.
    virtual NQErrorCode LoadAnnot();
    virtual int AnnotCount() const;
    // First annotation whose ID() is id; null when none. Annotations are owned by the plugin.
    virtual IG_Annot* Annot(unsigned int id) const;
    // Annotation at index; null when out of range.
    virtual IG_Annot* Annot(int index) const;
    // Inserts an existing annotation before index (appended for out-of-range indices).
    virtual IG_Annot* InsertAnnot(IG_Annot* annot, int index);
    // Creates an annotation of the given kind before index and sets it from options: "Creator",
    // "ModDate" (always), "Visible", "Print", "NoZoom", "NoRotate", "ReadOnly", "Remark" (when present)
    // and the string members of "Parameters". Null when the plugin cannot create it.
    virtual IG_Annot* InsertAnnot(G_AnnotType type, const CCA_String& subType, int index, bool flag,
                                  NQSharedPtr<const NQJson> options);
    // Removes the first annotation whose ID() is id; whether the returned object is still alive
    // depends on flag and is the plugin's contract. Null when none.
    virtual IG_Annot* RemoveAnnot(unsigned int id, bool flag);
    virtual IG_Annot* RemoveAnnot(int index, bool flag);
    // Appends to result the visible annotations hit by point whose type shares a bit with typeMask
    // (0x40 also takes signature annotations, including the document's for this page) and whose
    // subtype equals subType when subType is not empty. result keeps what it held; options are unused.
    virtual void AnnotsByPoint(CCA_ArrayTemplate<IG_Annot*>& result, const CCA_GPoint& point,
                               G_AnnotType typeMask, const CCA_String& subType,
                               NQSharedPtr<const NQJson> options);
    // As AnnotsByPoint, for annotations whose boundary lies inside rect.
    virtual void AnnotsByRect(CCA_ArrayTemplate<IG_Annot*>& result, const CCA_GRect& rect,
                              G_AnnotType typeMask, const CCA_String& subType,
                              NQSharedPtr<const NQJson> options);
    // Appends the page objects of every layer hit by point whose type shares a bit with typeMask;
    // options go to each object's HitTest.
    virtual void PageObjectsByPoint(CCA_ArrayTemplate<IG_PageObject*>& result, const CCA_GPoint& point,
                                    G_PageObjType typeMask, NQSharedPtr<const NQJson> options);
    // Appends the page objects of every layer whose bounds lie inside rect and whose type shares a
    // bit with typeMask.
    virtual void PageObjectsByRect(CCA_ArrayTemplate<IG_PageObject*>& result, const CCA_GRect& rect,
                                   G_PageObjType typeMask, NQSharedPtr<const NQJson> options);
    // Removes object from its appearance; false for null.
    virtual bool RemovePageObject(IG_PageObject* object);
    // The page has changes not yet written to the package (such a page is never cached).
    virtual bool IsModified() = 0;
    // The page loaded correctly; callers give up on a page that is not valid.
    virtual bool IsValid() = 0;
    // The page's text page, built on first use or when options hold "ForceReparse": true (the
    // previous one is then deleted). Options "IsMerge" / "IsRightToLeft" override the stored
    // text-page parameters. The page keeps the returned object; do not delete it.
    virtual IG_TextPage* TextPage(NQSharedPtr<const NQJson> options);
    // The first object of any layer whose ID is id, or null; the page keeps it. The default walks the layers.
    virtual IG_PageObject* PageObjectByID(unsigned int id);
    // Page actions, then the click actions of its content's units (`region`: their trigger areas in page
    // space); the page keeps ownership.
    virtual CCA_ArrayTemplate<G_Action*> Actions();
    // Runs the page into `device` (borrowed) as `flags` (NQ_RUN_*) ask: content in Z order, then annotation
    // appearances, then seals. Skipped parts (a missing font or image) are drawn as far as possible and
    // reported as warnings on the calling thread. 0 on success; the default answers 0x2000004 (not
    // supported by this document type).
    virtual NQErrorCode RunContent(INQContentDevice* device, uint32_t flags);
    virtual void _Reserved6() = 0;
    virtual void _Reserved7() = 0;
    // The page's identifier in the document.
    virtual unsigned int PageID() = 0;
    virtual void SelectTextObjectIDs(const CCA_GRect& rect, CCA_ArrayTemplate<unsigned int>& ids);
    virtual bool AddText(const CCA_GRect& rect, const CCA_ObjArrayTemplate<G_TextUnit>& units,
                         CC_TextParagraphData& paragraph, NQSharedPtr<const NQJson> options);
    virtual void ParagraphFromPoint(const CCA_GPoint& point, CC_TextParagraphData& paragraph);
    virtual bool EditParagraphText(const CCA_GRect& rect, CC_TextParagraphData& paragraph,
                                   NQSharedPtr<const NQJson> options);
    virtual void _Reserved8() = 0;
    // The custom tag and page-object record at (x, y); ownership is the plugin's contract.
    virtual bool CustomTagByPoint(float x, float y, G_TreeNode*& tag, G_PageObjInfo*& info);
    // Writes the page's changes into the package; default false.
    virtual bool FlushToPackage();

protected:
    virtual bool _ParseContent() = 0;
    virtual int _LayerCount() const;
    virtual IG_Layer* _Layer(int index);
    virtual IG_Layer* _InsertLayer(int index);
    virtual bool _RemoveLayer(int index);
    virtual bool _LoadAnnot() = 0;
    virtual int _AnnotCount() const;
    virtual IG_Annot* _Annot(int index);
    virtual IG_Annot* _InsertAnnot(IG_Annot* annot, int index);
    virtual IG_Annot* _InsertAnnot(G_AnnotType type, const CCA_String& subType, int index, bool flag);
    virtual IG_Annot* _RemoveAnnot(int index, bool flag);
    // A new text page built with param; the page keeps it.
    virtual IG_TextPage* _TextPage(TextpageParseParam param);

public:
    // Weight of the page in the document's closed-page cache: the number of page objects parsed.
    int ParsedObjCount() const { return m_parsedObjCount; }
    // {"IsMerge", "IsRightToLeft"} from the page's stored parameter, else from the document's.
    NQSharedPtr<NQJson> TextPageParseParam();
    // Stores the page's own text-page parameter (shared); an empty pointer clears it.
    void SetTextPageParseParam(NQSharedPtr<NQJson> param);
    // Merges options over TextPageParseParam(), stores the result as the page's parameter and returns
    // it.
    TextpageParseParam RebuildTextPageParseParam(NQSharedPtr<const NQJson> options);

protected:
    // Called by the document when pages before this one are inserted, removed or moved.
    void FixIndex(int delta);

    // Kept equal by the plugin to the number of page objects its parse has built.
    int m_parsedObjCount = 0;

private:
    struct Impl;
    Impl* m_impl;
};

// A layer of a page: shows one appearance, which it does not own.
class ZODEDADO_API IG_Layer {
public:
    explicit IG_Layer(IG_Appearance* appearance);
    virtual ~IG_Layer();

    IG_Layer(const IG_Layer&) = delete;
    IG_Layer& operator=(const IG_Layer&) = delete;

    // The appearance's page (null without an appearance).
    virtual const IG_Page* Page() const;
    virtual IG_Page* Page();
    virtual const IG_Appearance* Appearance() const;
    virtual IG_Appearance* Appearance();
    virtual void _Reserved1() = 0;
    virtual void _Reserved2() = 0;
    virtual void _Reserved3() = 0;
    virtual void _Reserved4() = 0;
    // Adds text units to the layer and reports the page objects made; default false.
    virtual bool AddText(const CCA_GRect& rect, const CCA_ObjArrayTemplate<G_TextUnit>& units,
                         CC_TextParagraphData& paragraph, CCA_ArrayTemplate<IG_PageObject*>& objects,
                         NQSharedPtr<const NQJson> options);
    virtual bool EditParagraphText(const CCA_GRect& rect, CC_TextParagraphData& paragraph,
                                   CCA_ArrayTemplate<IG_PageObject*>& objects,
                                   NQSharedPtr<const NQJson> options);

    // Forwarders to the appearance (0 / null / false without one).
    int PageObjectCount() const;
    IG_PageObject* PageObject(int index) const;
    IG_PageObject* PageObject(unsigned int id) const;
    IG_PageObject* InsertPageObject(G_PageObjType type, int index, bool runTime);
    bool RemovePageObject(int index);
    bool RemovePageObject(unsigned int id);

private:
    IG_Appearance* m_appearance;
};

// The container of page objects of a layer or an annotation. Its public operations hold the
// appearance lock around the plugin hooks.
class ZODEDADO_API IG_Appearance {
public:
    IG_Appearance();
    // Logs "IG_Appearance::~IG_Appearance".
    virtual ~IG_Appearance();

    IG_Appearance(const IG_Appearance&) = delete;
    IG_Appearance& operator=(const IG_Appearance&) = delete;

    virtual void _Reserved1() = 0;
    virtual IG_Page* Page() = 0;
    virtual void _Reserved2() = 0;
    virtual int PageObjectCount();
    // Object at index (owned by the plugin); null when out of range.
    virtual IG_PageObject* PageObject(int index);
    // First object whose ID() is id; null when none.
    virtual IG_PageObject* PageObject(unsigned int id);

protected:
    virtual int _PageObjectCount() const;
    virtual IG_PageObject* _PageObject(int index);
    virtual IG_PageObject* _InsertPageObject(G_PageObjType type, int index, bool runTime);
    virtual void _RemovePageObject(int index);

public:
    // A new object of type before index (appended for out-of-range indices); null when the plugin
    // cannot.
    IG_PageObject* InsertPageObject(G_PageObjType type, int index, bool runTime);
    bool RemovePageObject(int index);
    // Removes the first object whose ID() is id; false when none.
    bool RemovePageObject(unsigned int id);
    // A JSON array of every object's ToJson(), in index order.
    NQSharedPtr<NQJson> ToJson();
    // Replaces every object by the objects described in the array json (elements with "Type" and
    // "RunTime", filled by the new object's FromJson). Anything but an array changes nothing.
    void FromJson(NQSharedPtr<const NQJson> json);

private:
    struct Impl;
    Impl* m_impl;
};

// A page object: text, path, image or another kind (Type()).
class ZODEDADO_API IG_PageObject {
public:
    IG_PageObject() = default;
    virtual ~IG_PageObject();

    virtual void _Reserved1() = 0;
    // The appearance holding the object.
    virtual IG_Appearance* Appearance() = 0;
    virtual unsigned int ID() = 0;
    // The object's position in its appearance; (unsigned)-1 when it is not found there.
    virtual unsigned int PageObjectIndex();
    // A G_PageObjType value with one bit set.
    virtual G_PageObjType Type() = 0;
    virtual CCA_GRect Bounds() = 0;
    virtual void _Reserved2() = 0;
    virtual void _Reserved3() = 0;
    virtual void _Reserved4() = 0;
    virtual void _Reserved5() = 0;
    virtual void _Reserved6() = 0;
    virtual void _Reserved7() = 0;
    virtual void _Reserved8() = 0;
    virtual void _Reserved9() = 0;
    virtual void _Reserved10() = 0;
    virtual void _Reserved11() = 0;
    virtual void _Reserved12() = 0;
    virtual void _Reserved13() = 0;
    virtual void _Reserved14() = 0;
    virtual void _Reserved15() = 0;
    virtual void _Reserved16() = 0;
    virtual void _Reserved17() = 0;
    virtual void _Reserved18() = 0;
    virtual void _Reserved19() = 0;
    virtual void _Reserved20() = 0;
    virtual void _Reserved21() = 0;
    virtual void _Reserved22() = 0;
    virtual void _Reserved23() = 0;
    virtual void _Reserved24() = 0;
    virtual void _Reserved25() = 0;
    virtual void _Reserved26() = 0;
    virtual void _Reserved27() = 0;
    virtual void _Reserved28() = 0;
    virtual void _Reserved29() = 0;
    virtual void _Reserved30() = 0;
    virtual void _Reserved31() = 0;
    virtual void _Reserved32() = 0;
    virtual void _Reserved33() = 0;
    virtual void _Reserved34() = 0;
    virtual void _Reserved35() = 0;
    virtual void _Reserved36() = 0;
    virtual void _Reserved37() = 0;
    virtual void _Reserved38() = 0;
    virtual void _Reserved39() = 0;
    virtual bool HitTest(float x, float y, NQSharedPtr<const NQJson> options) = 0;
    // A new JSON object describing the object (at least "Type"); the caller owns it.
    virtual NQSharedPtr<NQJson> ToJson() = 0;
    virtual void FromJson(NQSharedPtr<const NQJson> json) = 0;
};

class ZODEDADO_API IG_TextObject : public IG_PageObject {
protected:
    IG_TextObject() = default;
    ~IG_TextObject() override;

public:
    virtual void _TextReserved1() = 0;
    virtual void _TextReserved2() = 0;
    virtual void _TextReserved3() = 0;
    virtual void _TextReserved4() = 0;
    virtual void _TextReserved5() = 0;
    virtual void _TextReserved6() = 0;
    virtual void _TextReserved7() = 0;
    virtual void _TextReserved8() = 0;
    virtual void _TextReserved9() = 0;
    virtual void _TextReserved10() = 0;
    virtual void _TextReserved11() = 0;
    virtual void _TextReserved12() = 0;
    virtual void _TextReserved13() = 0;
    virtual void _TextReserved14() = 0;
    virtual void _TextReserved15() = 0;
    virtual void _TextReserved16() = 0;
    virtual void _TextReserved17() = 0;
};

class ZODEDADO_API IG_PathObject : public IG_PageObject {
protected:
    IG_PathObject() = default;
    ~IG_PathObject() override;

public:
    virtual void _PathReserved1() = 0;
    virtual void _PathReserved2() = 0;
};

class ZODEDADO_API IG_ImageObject : public IG_PageObject {
protected:
    IG_ImageObject() = default;
    ~IG_ImageObject() override;

public:
    virtual void _ImageReserved1() = 0;
    virtual void _ImageReserved2() = 0;
    virtual void _ImageReserved3() = 0;
};

// One run of text of a text page: text with a common font size on one line.
struct IG_TextRun {
    CCA_String Text;    // UTF-8
    CCA_GRect Bounds;   // bounding box in page space
    CCA_GPoint Origin;  // start of the run's baseline in page space
    float FontSize = 0.0f;
    int Line = 0;  // line number in reading order, starting at 0
};

// The text of a page as runs in reading order. Built by IG_Page::TextPage (kept by the page) or
// handed out by OCR (owned by the receiver, who deletes it through the virtual destructor).
// A derived text page implements GetRunCount and _Run; the rest is written once here.
class ZODEDADO_API IG_TextPage {
public:
    IG_TextPage() = default;
    virtual ~IG_TextPage();

    IG_TextPage(const IG_TextPage&) = delete;
    IG_TextPage& operator=(const IG_TextPage&) = delete;

    virtual int GetRunCount() const = 0;
    // The run at index; an empty run (no text, zero box, size 0) when index is out of range.
    IG_TextRun GetRun(int index) const;
    // Plain text: the runs in order, a "\n" between runs of different lines (empty when the plugin fails).
    virtual CCA_String GetText() const;
    // A new JSON object {"Text": GetText(), "Runs": [{"Text", "Bounds", "Origin", "FontSize",
    // "Line"}...]}; "Bounds" in the rectangle form of NQJsonHelper::FromRectF, "Origin" as {"X","Y"}.
    // An empty pointer when the plugin fails.
    virtual NQSharedPtr<NQJson> ToJson() const;

protected:
    // The run at index, 0 <= index < GetRunCount().
    virtual IG_TextRun _Run(int index) const = 0;
};

// Implements every reserved slot of a class derived from IG_Page with an empty body.
#define IG_PAGE_RESERVED_OVERRIDES \
    void _Reserved1() override {}  \
    void _Reserved2() override {}  \
    void _Reserved3() override {}  \
    void _Reserved6() override {}  \
    void _Reserved7() override {}  \
    void _Reserved8() override {}

#define IG_LAYER_RESERVED_OVERRIDES \
    void _Reserved1() override {}   \
    void _Reserved2() override {}   \
    void _Reserved3() override {}   \
    void _Reserved4() override {}

#define IG_APPEARANCE_RESERVED_OVERRIDES \
    void _Reserved1() override {}        \
    void _Reserved2() override {}

#define IG_PAGEOBJECT_RESERVED_OVERRIDES \
    void _Reserved1() override {}        \
    void _Reserved2() override {}        \
    void _Reserved3() override {}        \
    void _Reserved4() override {}        \
    void _Reserved5() override {}        \
    void _Reserved6() override {}        \
    void _Reserved7() override {}        \
    void _Reserved8() override {}        \
    void _Reserved9() override {}        \
    void _Reserved10() override {}       \
    void _Reserved11() override {}       \
    void _Reserved12() override {}       \
    void _Reserved13() override {}       \
    void _Reserved14() override {}       \
    void _Reserved15() override {}       \
    void _Reserved16() override {}       \
    void _Reserved17() override {}       \
    void _Reserved18() override {}       \
    void _Reserved19() override {}       \
    void _Reserved20() override {}       \
    void _Reserved21() override {}       \
    void _Reserved22() override {}       \
    void _Reserved23() override {}       \
    void _Reserved24() override {}       \
    void _Reserved25() override {}       \
    void _Reserved26() override {}       \
    void _Reserved27() override {}       \
    void _Reserved28() override {}       \
    void _Reserved29() override {}       \
    void _Reserved30() override {}       \
    void _Reserved31() override {}       \
    void _Reserved32() override {}       \
    void _Reserved33() override {}       \
    void _Reserved34() override {}       \
    void _Reserved35() override {}       \
    void _Reserved36() override {}       \
    void _Reserved37() override {}       \
    void _Reserved38() override {}       \
    void _Reserved39() override {}

#define IG_TEXTOBJECT_RESERVED_OVERRIDES \
    IG_PAGEOBJECT_RESERVED_OVERRIDES     \
    void _TextReserved1() override {}    \
    void _TextReserved2() override {}    \
    void _TextReserved3() override {}    \
    void _TextReserved4() override {}    \
    void _TextReserved5() override {}    \
    void _TextReserved6() override {}    \
    void _TextReserved7() override {}    \
    void _TextReserved8() override {}    \
    void _TextReserved9() override {}    \
    void _TextReserved10() override {}   \
    void _TextReserved11() override {}   \
    void _TextReserved12() override {}   \
    void _TextReserved13() override {}   \
    void _TextReserved14() override {}   \
    void _TextReserved15() override {}   \
    void _TextReserved16() override {}   \
    void _TextReserved17() override {}

#define IG_PATHOBJECT_RESERVED_OVERRIDES \
    IG_PAGEOBJECT_RESERVED_OVERRIDES     \
    void _PathReserved1() override {}    \
    void _PathReserved2() override {}

#define IG_IMAGEOBJECT_RESERVED_OVERRIDES \
    IG_PAGEOBJECT_RESERVED_OVERRIDES      \
    void _ImageReserved1() override {}    \
    void _ImageReserved2() override {}    \
    void _ImageReserved3() override {}
