// The OFD document model of the core component: IG_* classes over the package model of ofd/model.h.
//
// Edits are written into the package model's XML parts as they are made, so pages never hold unsaved
// changes of their own (IsModified is false) and a page that is closed and reloaded shows the edits.
// Every model call holds the package model's lock; the IG base classes add their own locks around the
// hooks.
#pragma once

#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include <memory>
#include <string>
#include <vector>

#include <zodedado/nq_package_parts.h>

#include "ofd/model.h"

class INQApiContext;
class INQApi_Dev;

namespace ofdcore {

class OfdDocument;
class OfdPage;
class OfdAppearance;
class DrawResources;

// Process-wide state of the component, set by NQInitOFDCore.
INQApi_Dev* Api();
void SetApi(INQApi_Dev* api);
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Limits from the configuration object ("ofdcore/MaxEntrySize", "ofdcore/MaxPackageSize" in bytes,
// "ofdcore/MaxPageObjects"), defaults otherwise.
ofd::Limits CurrentLimits();

std::string ToUtf8(const NQWChar* path);
CCA_GRect ToRect(const ofd::Box& b);
ofd::Box FromRect(const CCA_GRect& r);

class OfdPackage : public IG_Package {
public:
    explicit OfdPackage(std::unique_ptr<ofd::Package> model);
    ~OfdPackage() override;

    ofd::Package& Model() { return *model_; }
    // Where Save writes: the file the package came from (or was saved as), or a writer.
    void BindPath(const std::string& path) {
        path_ = path;
        writer_ = nullptr;
    }
    void BindWriter(ICA_StreamWriter* writer) {
        writer_ = writer;
        writerUsed_ = false;
        path_.clear();
    }
    // A writer takes one package: a second save would append a second archive after the first.
    bool WriterUsed() const { return writerUsed_; }
    void MarkWriterUsed() { writerUsed_ = true; }
    const std::string& BoundPath() const { return path_; }
    ICA_StreamWriter* BoundWriter() const { return writer_; }
    // Serialises the whole package; false with *error.
    bool SaveBytes(ofd::Bytes& out, std::string* error);

    void _Reserved1() override {}
    void _Reserved2() override {}
    void _Reserved3() override {}

protected:
    IG_Document* _LoadDocument(int docIndex, int versionIndex) override;
    IG_Document* _AddDocument(int docIndex, int versionIndex) override;

private:
    std::unique_ptr<ofd::Package> model_;
    std::string path_;
    ICA_StreamWriter* writer_ = nullptr;
    bool writerUsed_ = false;
};

// A page object over one graphic unit of the model. The four IG kinds share this implementation.
class OfdObjectCore {
public:
    OfdObjectCore(OfdAppearance* appearance, ofd::GraphicObject obj)
        : appearance_(appearance), obj_(std::move(obj)) {}
    ofd::GraphicObject& Obj() { return obj_; }
    OfdAppearance* Owner() { return appearance_; }
    CCA_GRect Bounds() const { return ToRect(obj_.bounds); }
    bool HitTest(float x, float y) const;
    NQSharedPtr<NQJson> ToJson() const;
    void FromJson(NQSharedPtr<const NQJson> json);

private:
    OfdAppearance* appearance_;
    ofd::GraphicObject obj_;
};

#define OFD_OBJECT_COMMON                                                                              \
    IG_Appearance* Appearance() override;                                                              \
    unsigned int ID() override { return core_.Obj().id; }                                              \
    G_PageObjType Type() override { return static_cast<G_PageObjType>(core_.Obj().kind); }             \
    CCA_GRect Bounds() override { return core_.Bounds(); }                                             \
    bool HitTest(float x, float y, NQSharedPtr<const NQJson>) override { return core_.HitTest(x, y); } \
    NQSharedPtr<NQJson> ToJson() override { return core_.ToJson(); }                                   \
    void FromJson(NQSharedPtr<const NQJson> json) override { core_.FromJson(json); }                   \
    OfdObjectCore& Core() override { return core_; }                                                   \
                                                                                                       \
private:                                                                                               \
    OfdObjectCore core_;                                                                               \
                                                                                                       \
public:

// Access to the shared core of every kind.
class OfdObjectAccess {
public:
    virtual ~OfdObjectAccess() = default;
    virtual OfdObjectCore& Core() = 0;
};

// The shared core of any page object this component made.
inline OfdObjectCore& CoreOf(IG_PageObject* object) { return dynamic_cast<OfdObjectAccess*>(object)->Core(); }

class OfdTextObject : public IG_TextObject, public OfdObjectAccess {
public:
    OfdTextObject(OfdAppearance* a, ofd::GraphicObject o) : core_(a, std::move(o)) {}
    ~OfdTextObject() override = default;
    IG_TEXTOBJECT_RESERVED_OVERRIDES
    OFD_OBJECT_COMMON
};

class OfdPathObject : public IG_PathObject, public OfdObjectAccess {
public:
    OfdPathObject(OfdAppearance* a, ofd::GraphicObject o) : core_(a, std::move(o)) {}
    ~OfdPathObject() override = default;
    IG_PATHOBJECT_RESERVED_OVERRIDES
    OFD_OBJECT_COMMON
};

class OfdImageObject : public IG_ImageObject, public OfdObjectAccess {
public:
    OfdImageObject(OfdAppearance* a, ofd::GraphicObject o) : core_(a, std::move(o)) {}
    ~OfdImageObject() override = default;
    IG_IMAGEOBJECT_RESERVED_OVERRIDES
    OFD_OBJECT_COMMON
};

// Composite units and anything else that is neither text, path nor image.
class OfdOtherObject : public IG_PageObject, public OfdObjectAccess {
public:
    OfdOtherObject(OfdAppearance* a, ofd::GraphicObject o) : core_(a, std::move(o)) {}
    IG_PAGEOBJECT_RESERVED_OVERRIDES
    OFD_OBJECT_COMMON
};

// The objects of one layer (or of an annotation's appearance), backed by an XML element.
class OfdAppearance : public IG_Appearance {
public:
    OfdAppearance(OfdPage* page, OfdDocument* doc, ofd::XmlPart* part, pugi::xml_node container,
                  std::vector<ofd::GraphicObject> objects, ofd::Matrix toPage);
    ~OfdAppearance() override;
    IG_APPEARANCE_RESERVED_OVERRIDES
    IG_Page* Page() override;
    OfdDocument* Doc() { return doc_; }
    ofd::XmlPart* Part() { return part_; }
    const ofd::Matrix& ToPage() const { return toPage_; }
    // The annotation moved: its appearance's origin is the annotation's boundary.
    void SetToPage(const ofd::Matrix& toPage) { toPage_ = toPage; }
    // Rebuilds the model view of an object after its XML changed.
    void Rebuild(OfdObjectCore& core);
    size_t ObjectCount() const { return objects_.size(); }
    // Graphic units held, composite content included.
    size_t UnitCount() const;
    IG_PageObject* ObjectAt(size_t i) { return objects_[i].get(); }

protected:
    int _PageObjectCount() const override { return static_cast<int>(objects_.size()); }
    IG_PageObject* _PageObject(int index) override { return objects_[static_cast<size_t>(index)].get(); }
    IG_PageObject* _InsertPageObject(G_PageObjType type, int index, bool runTime) override;
    void _RemovePageObject(int index) override;

private:
    static std::unique_ptr<IG_PageObject> Wrap(OfdAppearance* a, ofd::GraphicObject o);
    OfdPage* page_;
    OfdDocument* doc_;
    ofd::XmlPart* part_;
    pugi::xml_node container_;
    ofd::Matrix toPage_;
    std::vector<std::unique_ptr<IG_PageObject>> objects_;
    pugi::xml_document scratch_;  // nodes of run-time objects, never saved
};

class OfdLayer : public IG_Layer {
public:
    OfdLayer(std::unique_ptr<OfdAppearance> appearance, const ofd::Layer& info);
    IG_LAYER_RESERVED_OVERRIDES
    const ofd::Layer& Info() const { return info_; }

private:
    std::unique_ptr<OfdAppearance> appearance_;
    ofd::Layer info_;
};

class OfdAnnot : public IG_Annot {
public:
    // An annotation of the page's annotation part. An unbound view (no node) finds its element again on
    // the first edit or look at its appearance, so that pages listing their annotations do not keep every
    // annotation part loaded.
    OfdAnnot(OfdPage* page, ofd::Annotation info);
    // A signature's stamp (not in the annotation parts; edits stay in memory).
    OfdAnnot(OfdPage* page, const ofd::StampAnnot& stamp, uint32_t signatureId);
    ~OfdAnnot() override;

    IG_Page* Page() override;
    void _Reserved1() override {}
    unsigned int ID() override { return info_.id; }
    bool IsSignature() override { return signatureId_ != 0; }
    unsigned int SignRef() override { return signatureId_; }
    G_AnnotType Type() override;
    void SetSubType(const CCA_String& v) override;
    CCA_String SubType() override { return CCA_String(info_.subtype); }
    bool RunTime() override { return false; }
    void SetCreator(const CCA_String& v) override;
    CCA_String Creator() override { return CCA_String(info_.creator); }
    void SetModDate(const CCA_String& v) override;
    CCA_String ModDate() override { return CCA_String(info_.lastModDate); }
    void SetVisible(const bool& v, bool) override;
    bool Visible(bool) override { return info_.visible; }
    void SetPrint(const bool& v) override;
    bool Print() override { return info_.print; }
    void SetNoZoom(const bool& v) override;
    bool NoZoom() override { return info_.noZoom; }
    void SetNoRotate(const bool& v) override;
    bool NoRotate() override { return info_.noRotate; }
    void SetReadOnly(const bool& v) override;
    bool ReadOnly() override { return info_.readOnly; }
    void SetRemark(const CCA_String& v) override;
    CCA_String Remark() override { return CCA_String(info_.remark); }
    void SetBoundary(const CCA_GRect& r) override;
    CCA_GRect Boundary() override { return ToRect(info_.boundary); }
    void _Reserved2() override {}
    IG_Appearance* Appearance() override;
    void _Reserved3() override {}
    void SetParameter(const CCA_String& name, const CCA_String& value) override;
    void _Reserved4() override {}
    CCA_MapStringToString Parameters() override;
    CCA_ArrayTemplate<G_Action*> Actions() override;
    void _Reserved6() override {}
    void _Reserved7() override {}
    void _Reserved8() override {}
    void _Reserved9() override {}
    bool HitTest(float x, float y) override;

    const ofd::Annotation& Info() const { return info_; }
    // The annotation left its page: edits from here on change the view only.
    void Detach();
    // Another annotation of the page with ID `id` and place `ordinal` among those of that ID was removed.
    void SiblingRemoved(uint32_t id, uint32_t ordinal) {
        if (info_.id == id && info_.ordinal > ordinal) --info_.ordinal;
    }

private:
    // Finds the annotation's element (and keeps its part loaded) when the view has none; false when the
    // element is gone or the view stands for a signature's stamp.
    bool Bind();
    void SetFlag(const char* name, bool value, bool& field);
    void Touch();
    OfdPage* page_;
    ofd::Annotation info_;
    uint32_t signatureId_ = 0;
    bool detached_ = false;
    std::unique_ptr<OfdAppearance> appearance_;
    std::vector<std::unique_ptr<G_Action>> actions_;
    bool actionsBuilt_ = false;
    // Actions handed out before a move: callers may still hold them.
    std::vector<std::unique_ptr<G_Action>> movedActions_;
};

class OfdTextPage : public IG_TextPage {
public:
    explicit OfdTextPage(std::vector<IG_TextRun> runs) : runs_(std::move(runs)) {}
    int GetRunCount() const override { return static_cast<int>(runs_.size()); }

protected:
    IG_TextRun _Run(int index) const override { return runs_[static_cast<size_t>(index)]; }

private:
    std::vector<IG_TextRun> runs_;
};

class OfdPage : public IG_Page {
public:
    OfdPage(OfdDocument* doc, int index);
    ~OfdPage() override;

    float Width() override { return static_cast<float>(box_.w); }
    float Height() override { return static_cast<float>(box_.h); }
    int Rotate() override { return 0; }
    int TemplatePageCount() override;
    unsigned int TemplatePageID(int index) override;
    bool IsModified() override { return false; }
    bool IsValid() override {
        if (!valid_) IG_SetFailureReason(error_.c_str());
        return valid_;
    }
    CCA_ArrayTemplate<G_Action*> Actions() override;
    unsigned int PageID() override { return pageId_; }
    void SelectTextObjectIDs(const CCA_GRect& rect, CCA_ArrayTemplate<unsigned int>& ids) override;
    bool FlushToPackage() override { return true; }
    NQErrorCode RunContent(INQContentDevice* device, uint32_t flags) override;
    IG_PAGE_RESERVED_OVERRIDES
    // Template IDs with their drawing order ("Background", "Body", "Foreground"), once parsed.
    std::vector<std::pair<uint32_t, std::string>> TemplateOrder() const {
        return content_ ? content_->templates : std::vector<std::pair<uint32_t, std::string>>{};
    }
    OfdLayer* LayerAt(size_t i) { return i < layers_.size() ? layers_[i].get() : nullptr; }
    size_t LayerTotal() const { return layers_.size(); }
    OfdAnnot* AnnotAt(size_t i) { return i < annots_.size() ? annots_[i].get() : nullptr; }
    size_t AnnotTotal() const { return annots_.size(); }

    IG_PageObject* PageObjectByID(unsigned int id) override;
    OfdDocument* Doc() { return doc_; }
    const std::string& LastError() const { return error_; }
    // Keeps the cache weight equal to the objects the layers hold after an insertion or removal.
    void RecountObjects();

protected:
    bool _ParseContent() override;
    int _LayerCount() const override { return static_cast<int>(layers_.size()); }
    IG_Layer* _Layer(int index) override { return layers_[static_cast<size_t>(index)].get(); }
    IG_Layer* _InsertLayer(int index) override;
    bool _RemoveLayer(int index) override;
    bool _LoadAnnot() override;
    int _AnnotCount() const override { return static_cast<int>(annots_.size()); }
    IG_Annot* _Annot(int index) override { return annots_[static_cast<size_t>(index)].get(); }
    IG_Annot* _InsertAnnot(IG_Annot* annot, int index) override;
    IG_Annot* _InsertAnnot(G_AnnotType type, const CCA_String& subType, int index, bool flag) override;
    IG_Annot* _RemoveAnnot(int index, bool flag) override;
    IG_TextPage* _TextPage(TextpageParseParam param) override;

private:
    friend class OfdDocument;
    OfdDocument* doc_;
    uint32_t pageId_ = 0;
    ofd::Box box_;
    bool valid_ = false;
    std::string error_;
    std::unique_ptr<ofd::PageContent> content_;
    std::vector<std::unique_ptr<OfdLayer>> layers_;
    std::vector<std::unique_ptr<OfdAnnot>> annots_;
    std::vector<std::unique_ptr<OfdAnnot>> removedAnnots_;  // kept alive: callers may still hold them
    std::vector<std::unique_ptr<G_Action>> actions_;
    IG_TextPage* textPage_ = nullptr;
};

class OfdDocument : public IG_Document {
public:
    OfdDocument(OfdPackage* package, ofd::Document* model, int docIndex, int versionIndex);
    ~OfdDocument() override;

    ofd::Document& Model() { return *model_; }
    OfdPackage* Pkg() { return package_; }

    NQDocType DocType() override { return NQDOC_OFD; }
    IG_Package* Package() override { return package_; }
    int DefaultVersionIndex() const override { return 0; }
    int PageIndexByID(unsigned int pageID) override { return model_->PageIndexById(pageID); }
    int TemplatePageCount() override;
    unsigned int TemplatePageID(int index) override;
    CCA_String TemplatePageName(unsigned int templateID) override;
    CCA_String TemplatePageType(unsigned int templateID) override;
    bool CreateOutlines() override;
    G_TreeNode* Outlines() override;
    bool CreateBookmarks() override;
    G_TreeNode* Bookmarks() override;
    int CustomTagsCount() override;
    G_TreeNode* CustomTag(int index) override;
    // Pages may be edited unless the document is read-only (OFD permissions, or SetReadOnly).
    bool CanEditPages() override { return !(AuthorityType(true) & IG_AUTHORITY_READONLY); }
    CCA_ObjArrayTemplate<G_Font> Fonts() override;
    CCA_ArrayTemplate<G_Action*> Actions() override;
    bool ValidPeriod(CCA_String& start, CCA_String& end) override;
    int Copies() override;
    int InitAuthorityType() const override;
    int AuthorityType(bool current) const override;
    void SetAuthorityType(int authority, bool current) override;
    G_Preferences InitViewPreferences() const override;
    bool ViewPreferences(G_Preferences& preferences) const override;
    void SetViewPreferences(const G_Preferences& preferences) override;
    G_MetaDatas AllMetadatas() const override;
    CCA_String Metadata(const CCA_String& key) const override;
    void SetMetadata(const CCA_String& key, const CCA_String& value) override;
    void RemoveMetadata(const CCA_String& key) override;
    NQErrorCode MergeDocument(IG_Document* other, NQSharedPtr<const NQJson> options,
                              IG_TaskMonitor* monitor) override;
    void SignatureAnnots(unsigned int pageID, CCA_ArrayTemplate<IG_Annot*>& annots) override;

    void _Reserved1() override {}
    void _Reserved2() override {}
    void _Reserved3() override {}
    void _Reserved4() override {}
    void _Reserved5() override {}
    void _Reserved6() override {}
    void _Reserved13() override {}
    void _Reserved14() override {}
    void _Reserved15() override {}
    void _Reserved16() override {}
    void _Reserved17() override {}
    void _Reserved18() override {}

    CCA_ObjArrayTemplate<G_AttachmentInfo> Attachments() override;
    bool ReadAttachment(unsigned int attachID, ICA_StreamWriter* out) override;
    unsigned int AddAttachment(const CCA_String& name, const CCA_String& format, const uint8_t* data,
                               uint32_t size) override;
    bool RemoveAttachment(unsigned int attachID) override;
    int SignatureCount() override;
    INQPackageParts* PackageParts() override;

    // The document's information as JSON (DOM method 20).
    NQSharedPtr<NQJson> MetadataJson();
    // Resource elements and bytes shared by the runs of its pages into content devices.
    DrawResources& DrawRes();

protected:
    void _Reserved19() override {}
    void _Reserved20() override {}
    void _Reserved21() override {}
    bool _ParseDocument() override { return true; }
    bool _LoadSignature() override;
    int _PageCount() override { return static_cast<int>(model_->PageCount()); }
    IG_Page* _LoadPage(int index) override;
    IG_Page* _InsertPage(int index, float width, float height) override;
    void _RemovePage(int index) override;
    void _SwapPage(int firstIndex, int secondIndex) override;
    void _MovePage(int fromIndex, int toIndex) override;
    bool _FlushToPackage() override { return true; }

private:
    OfdPackage* package_;
    ofd::Document* model_;
    std::unique_ptr<G_TreeNode> outlines_, bookmarks_;
    std::vector<std::unique_ptr<G_TreeNode>> tags_;
    bool tagsBuilt_ = false;
    std::vector<std::unique_ptr<G_Action>> actions_;
    std::vector<ofd::Signature> signatures_;
    std::vector<std::unique_ptr<OfdAnnot>> signatureAnnots_;
    std::vector<uint32_t> signatureAnnotPages_;
    int authority_ = -1;
    std::unique_ptr<DrawResources> drawRes_;
    std::unique_ptr<INQPackageParts> parts_;
};

// Converts model actions into records (the caller owns them).
std::vector<std::unique_ptr<G_Action>> MakeActions(const std::vector<ofd::Action>& actions,
                                                   ofd::Document& doc);
// The click actions of the units `appearance` holds, composite content included, each with the area that
// triggers it in page space (the caller owns them).
std::vector<std::unique_ptr<G_Action>> AppearanceClickActions(OfdAppearance& appearance, ofd::Document& doc);

}  // namespace ofdcore
