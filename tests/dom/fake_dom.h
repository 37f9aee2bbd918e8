// A fake plugin document model for the document-model tests: pages, annotations, layers and page
// objects in memory, with counters of every protected operation the library calls.
#pragma once

#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fake {

// How often each hook ran.
struct Calls {
    // Each hook override increments its own counter. FakeDocument and FakePackage each hold a
    // separate Calls, and each one only increments the counters of its own hooks.
    std::atomic<int> parseDocument{0}, loadSignature{0}, pageCount{0}, loadPage{0}, insertPage{0},
        removePage{0}, removePages{0}, swapPage{0}, movePage{0}, flushDocument{0}, flushPage{0},
        parseContent{0}, loadAnnot{0}, textPage{0}, loadDocument{0}, addDocument{0};
};

class FakeDocument;

// ---- page objects ----

class FakeAppearance;

// This page object has a fixed ID and type. Its bounds change only through FromJson.
class FakeObject : public IG_PageObject {
public:
    FakeObject(FakeAppearance* appearance, unsigned int id, G_PageObjType type, CCA_GRect bounds)
        : m_appearance(appearance), m_id(id), m_type(type), m_bounds(bounds) {}
    IG_PAGEOBJECT_RESERVED_OVERRIDES
    IG_Appearance* Appearance() override;
    unsigned int ID() override { return m_id; }
    G_PageObjType Type() override { return m_type; }
    CCA_GRect Bounds() override { return m_bounds; }
    // The last options passed in are kept in lastOptions so a test can inspect them. The hit test
    // itself only checks whether the point lies inside the bounds.
    bool HitTest(float x, float y, NQSharedPtr<const NQJson> options) override {
        lastOptions = options;
        return m_bounds.Contains(x, y);
    }
    // The JSON holds Type, RunTime, ID and Bounds. FromJson reads back only Bounds, so a round
    // trip never changes the ID or the type.
    NQSharedPtr<NQJson> ToJson() override {
        NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
        json->SetString("Type", PageObjTypeToString(m_type).c_str());
        json->SetBool("RunTime", runTime);
        json->SetUInt("ID", m_id);
        json->SetMember("Bounds", NQJsonHelper::FromRectF(m_bounds));
        return json;
    }
    void FromJson(NQSharedPtr<const NQJson> json) override {
        NQJsonHelper::ToRectF(json->GetMember("Bounds"), m_bounds);
    }

    bool runTime = false;
    NQSharedPtr<const NQJson> lastOptions;

private:
    // Not owned: the appearance owns and deletes its objects.
    FakeAppearance* m_appearance;
    unsigned int m_id;
    G_PageObjType m_type;
    CCA_GRect m_bounds;
};

// Owns every FakeObject in objects. Each one is deleted either on removal or when the appearance
// is destroyed.
class FakeAppearance : public IG_Appearance {
public:
    explicit FakeAppearance(IG_Page* page) : m_page(page) {}
    ~FakeAppearance() override {
        for (FakeObject* o : objects) delete o;
    }
    IG_APPEARANCE_RESERVED_OVERRIDES
    IG_Page* Page() override { return m_page; }

    // IDs are handed out from 100 upward and shared with _InsertPageObject. For example, two Add
    // calls followed by one insert give IDs 100, 101 and 102.
    FakeObject* Add(G_PageObjType type, CCA_GRect bounds) {
        auto* o = new FakeObject(this, nextId++, type, bounds);
        objects.push_back(o);
        return o;
    }

    std::vector<FakeObject*> objects;
    unsigned int nextId = 100;
    // Counts calls to _PageObject, so tests can see how often the library fetched an object.
    int pageObjectCalls = 0;

protected:
    int _PageObjectCount() const override { return static_cast<int>(objects.size()); }
    // There is no bounds check, so the index must lie in [0, objects.size()).
    IG_PageObject* _PageObject(int index) override {
        ++pageObjectCalls;
        return objects[index];
    }
    // An index of -1 appends. Any other index inserts before that position. An unknown type
    // returns null without using up an ID.
    IG_PageObject* _InsertPageObject(G_PageObjType type, int index, bool runTime) override {
        if (type == G_PageObjUnknown) return nullptr;
        auto* o = new FakeObject(this, nextId++, type, CCA_GRect());
        o->runTime = runTime;
        if (index == -1)
            objects.push_back(o);
        else
            objects.insert(objects.begin() + index, o);
        return o;
    }
    // The object is deleted here, so any pointer to it held elsewhere becomes invalid.
    void _RemovePageObject(int index) override {
        delete objects[index];
        objects.erase(objects.begin() + index);
    }

private:
    IG_Page* m_page;
};

// This is defined after FakeAppearance is complete, because converting FakeAppearance* to its base
// IG_Appearance* needs the full class.
inline IG_Appearance* FakeObject::Appearance() { return m_appearance; }

class FakeLayer : public IG_Layer {
public:
    // The same appearance is passed to the IG_Layer base. The layer also keeps its own pointer to
    // it and deletes it in its destructor.
    explicit FakeLayer(FakeAppearance* appearance) : IG_Layer(appearance), m_appearance(appearance) {}
    ~FakeLayer() override { delete m_appearance; }
    IG_LAYER_RESERVED_OVERRIDES

private:
    FakeAppearance* m_appearance;
};

// ---- annotations ----

class FakeAnnot : public IG_Annot {
public:
    FakeAnnot(IG_Page* page, unsigned int id, G_AnnotType type, const char* subType = "")
        : type(type), subType(subType), m_page(page), m_id(id) {}
    // The appearance, when set, is owned by the annotation.
    ~FakeAnnot() override { delete appearance; }
    IG_ANNOT_RESERVED_OVERRIDES
    IG_Page* Page() override { return m_page; }
    unsigned int ID() override { return m_id; }
    bool IsSignature() override { return isSignature; }
    unsigned int SignRef() override { return signRef; }
    G_AnnotType Type() override { return type; }
    void SetSubType(const CCA_String& s) override { subType = s; }
    CCA_String SubType() override { return subType; }
    bool RunTime() override { return runTime; }
    void SetCreator(const CCA_String& s) override { creator = s; }
    CCA_String Creator() override { return creator; }
    void SetModDate(const CCA_String& s) override { modDate = s; }
    CCA_String ModDate() override { return modDate; }
    // The flag is stored in setVisibleFlag. Visible(true) returns visibleForPrint, which no setter
    // writes, so tests set that field directly.
    void SetVisible(const bool& v, bool flag) override {
        visible = v;
        setVisibleFlag = flag;
    }
    bool Visible(bool flag) override { return flag ? visibleForPrint : visible; }
    void SetPrint(const bool& v) override { print = v; }
    bool Print() override { return print; }
    void SetNoZoom(const bool& v) override { noZoom = v; }
    bool NoZoom() override { return noZoom; }
    void SetNoRotate(const bool& v) override { noRotate = v; }
    bool NoRotate() override { return noRotate; }
    void SetReadOnly(const bool& v) override { readOnly = v; }
    bool ReadOnly() override { return readOnly; }
    void SetRemark(const CCA_String& s) override { remark = s; }
    CCA_String Remark() override { return remark; }
    void SetBoundary(const CCA_GRect& r) override { boundary = r; }
    CCA_GRect Boundary() override { return boundary; }
    IG_Appearance* Appearance() override { return appearance; }
    void SetParameter(const CCA_String& name, const CCA_String& value) override {
        parameters.SetAt(name, value);
    }
    CCA_MapStringToString Parameters() override { return parameters; }
    bool HitTest(float x, float y) override { return boundary.Contains(x, y); }

    G_AnnotType type;
    CCA_String subType;
    CCA_String creator, modDate, remark;
    bool isSignature = false;
    unsigned int signRef = 0;
    bool runTime = false;
    bool visible = true;
    bool visibleForPrint = true;
    bool setVisibleFlag = true;
    bool print = false, noZoom = false, noRotate = false, readOnly = false;
    CCA_GRect boundary;
    CCA_MapStringToString parameters;
    FakeAppearance* appearance = nullptr;

private:
    IG_Page* m_page;
    unsigned int m_id;
};

// ---- text page ----

class FakeTextPage : public IG_TextPage {
public:
    // Tests fill runs by hand. The parse parameter is kept so a test can check what the library
    // asked for.
    explicit FakeTextPage(TextpageParseParam p) : param(p) {}
    int GetRunCount() const override { return static_cast<int>(runs.size()); }
    std::vector<IG_TextRun> runs;
    TextpageParseParam param;

protected:
    // Unchecked index: it must lie in [0, runs.size()).
    IG_TextRun _Run(int index) const override { return runs[index]; }
};

// ---- page ----

class FakePage : public IG_Page {
public:
    FakePage(FakeDocument* doc, int index, unsigned int id, int objCount);
    ~FakePage() override;
    IG_PAGE_RESERVED_OVERRIDES
    float Width() override { return 210; }
    float Height() override { return 297; }
    int Rotate() override { return 0; }
    bool IsModified() override { return modified; }
    bool IsValid() override { return true; }
    unsigned int PageID() override { return m_id; }
    bool FlushToPackage() override;

    // Annotation IDs start at 1 on each page and are shared with _InsertAnnot(type, ...).
    FakeAnnot* AddAnnot(G_AnnotType type, CCA_GRect boundary, const char* subType = "") {
        auto* a = new FakeAnnot(this, nextAnnotId++, type, subType);
        a->boundary = boundary;
        annots.push_back(a);
        return a;
    }
    FakeLayer* AddLayer() {
        auto* layer = new FakeLayer(new FakeAppearance(this));
        layers.push_back(layer);
        return layer;
    }
    // The static_cast holds because every layer of a FakePage is built around a FakeAppearance.
    FakeAppearance* LayerAppearance(int i) { return static_cast<FakeAppearance*>(layers[i]->Appearance()); }
    // This overwrites the base class's parsed object count, which the constructor first sets from
    // the document's weights.
    void SetObjCount(int n) { m_parsedObjCount = n; }

    bool modified = false;
    bool parseOk = true;
    bool annotOk = true;
    bool flushOk = true;
    std::vector<FakeAnnot*> annots;
    std::vector<FakeLayer*> layers;
    unsigned int nextAnnotId = 1;
    int annotCalls = 0;
    int layerCalls = 0;
    // -99 means no insert has happened yet. The field is shared by layer and annotation inserts,
    // so it holds whichever ran last.
    int lastInsertIndex = -99;
    bool lastRemoveFlag = false;
    FakeTextPage* builtTextPage = nullptr;
    const unsigned int magic = 0x5eed;

protected:
    bool _ParseContent() override;
    bool _LoadAnnot() override;
    int _LayerCount() const override { return static_cast<int>(layers.size()); }
    IG_Layer* _Layer(int index) override {
        ++layerCalls;
        return layers[index];
    }
    // An index of -1 appends the layer. The layer and its new appearance belong to the page.
    IG_Layer* _InsertLayer(int index) override {
        lastInsertIndex = index;
        auto* layer = new FakeLayer(new FakeAppearance(this));
        if (index == -1)
            layers.push_back(layer);
        else
            layers.insert(layers.begin() + index, layer);
        return layer;
    }
    // Deleting the layer also deletes its appearance. Removal always reports success.
    bool _RemoveLayer(int index) override {
        delete layers[index];
        layers.erase(layers.begin() + index);
        return true;
    }
    int _AnnotCount() const override { return static_cast<int>(annots.size()); }
    IG_Annot* _Annot(int index) override {
        ++annotCalls;
        return annots[index];
    }
    // The annotation must be a FakeAnnot. From here on the page owns it and deletes it in its
    // destructor.
    IG_Annot* _InsertAnnot(IG_Annot* annot, int index) override {
        lastInsertIndex = index;
        auto* a = static_cast<FakeAnnot*>(annot);
        if (index == -1)
            annots.push_back(a);
        else
            annots.insert(annots.begin() + index, a);
        return a;
    }
    // The trailing bool is ignored; the new annotation is placed through the index-based overload
    // above.
    IG_Annot* _InsertAnnot(G_AnnotType type, const CCA_String& subType, int index, bool) override {
        auto* a = new FakeAnnot(this, nextAnnotId++, type, subType.c_str());
        return _InsertAnnot(a, index);
    }
    // The annotation leaves annots but stays alive in removedAnnots, so the returned pointer
    // remains valid until the page is destroyed. The flag is recorded for tests.
    IG_Annot* _RemoveAnnot(int index, bool flag) override {
        lastRemoveFlag = flag;
        FakeAnnot* a = annots[index];
        annots.erase(annots.begin() + index);
        removedAnnots.push_back(a);
        return a;
    }
    IG_TextPage* _TextPage(TextpageParseParam param) override;

public:
    std::vector<FakeAnnot*> removedAnnots;

private:
    FakeDocument* m_fakeDoc;
    unsigned int m_id;
};

// ---- document ----

struct DocumentSetup {
    // The number of entries is the document's page count.
    std::vector<int> objCounts;  // one entry per page: its parsed object count
    bool canEdit = true;
    bool parseOk = true;
    bool signatureOk = true;
    int defaultVersion = 0;
};

class FakePackage;

class FakeDocument : public IG_Document {
public:
    // The parameter setup shadows the member and has been moved from, so the loop must read
    // this->setup. Pages get IDs 1000 + i. For example, objCounts {3, 5} give order {1000, 1001}
    // and weights {3, 5}.
    FakeDocument(FakePackage* package, int docIndex, int versionIndex, DocumentSetup setup)
        : IG_Document(docIndex, versionIndex), m_package(package), setup(std::move(setup)) {
        for (size_t i = 0; i < this->setup.objCounts.size(); ++i) {
            order.push_back(static_cast<unsigned int>(1000 + i));
            weights.push_back(this->setup.objCounts[i]);
        }
    }
    // Pages still open are closed here, so their destructors can unregister while the document is
    // still alive.
    ~FakeDocument() override { CloseAllPage(); }

    IG_DOCUMENT_RESERVED_OVERRIDES
    NQDocType DocType() override { return NQDOC_OFD; }
    IG_Package* Package() override;
    int DefaultVersionIndex() const override { return setup.defaultVersion; }
    // Searches the current order under modelMutex, so it sees the effect of inserts, removes,
    // swaps and moves. It returns -1 for an unknown ID.
    int PageIndexByID(unsigned int pageID) override {
        std::lock_guard<std::mutex> hold(modelMutex);
        auto it = std::find(order.begin(), order.end(), pageID);
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    }
    bool CanEditPages() override { return setup.canEdit; }
    // Only the keys "Creator" and "native_producer" are answered; any other key gives an empty
    // string.
    CCA_String Metadata(const CCA_String& key) const override {
        if (key == "Creator") return creator;
        if (key == "native_producer") return producer;
        return CCA_String();
    }
    int AuthorityType(bool current) const override { return current ? authorityCurrent : authorityInit; }
    void SetAuthorityType(int value, bool current) override {
        (current ? authorityCurrent : authorityInit) = value;
    }
    // Appends every stored pair whose page ID matches. The caller's array is not cleared first.
    void SignatureAnnots(unsigned int pageID, CCA_ArrayTemplate<IG_Annot*>& annots) override {
        for (auto& s : signatureAnnots)
            if (s.first == pageID) annots.Add(s.second);
    }

    // Page bookkeeping of the test.
    void Register(FakePage* page) {
        // The live set holds each FakePage constructed and not yet destroyed.
        std::lock_guard<std::mutex> hold(liveMutex);
        live.insert(page);
    }
    void Unregister(FakePage* page) {
        std::lock_guard<std::mutex> hold(liveMutex);
        // A page destroyed while not in the set counts as a double delete. destroyed counts every
        // destructor call.
        if (live.erase(page) == 0) ++doubleDeletes;
        ++destroyed;
    }
    // Returns a snapshot taken under the lock.
    std::set<FakePage*> Live() {
        std::lock_guard<std::mutex> hold(liveMutex);
        return live;
    }
    // Expected position of a page identifier in the document.
    int PositionOf(unsigned int id) {
        // This is the test-side twin of PageIndexByID: it reads the same order under the same
        // lock.
        std::lock_guard<std::mutex> hold(modelMutex);
        auto it = std::find(order.begin(), order.end(), id);
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    }

    FakePackage* m_package;
    DocumentSetup setup;
    Calls calls;
    // Guards order and weights in the page hooks below and in the ID lookups; _PageCount reads
    // order.size() without it.
    std::mutex modelMutex;
    std::vector<unsigned int> order;  // page identifiers in document order
    // Parallel to order. Each position's value becomes the parsed object count of the page loaded
    // there.
    std::vector<int> weights;         // parsed object count per position
    // Inserted pages get IDs from 5000, apart from the 1000-based IDs of the initial pages unless
    // a document starts with more than 4000 pages.
    unsigned int nextId = 5000;
    CCA_String creator, producer;
    int authorityCurrent = IG_AUTHORITY_READONLY, authorityInit = IG_AUTHORITY_READONLY;
    std::vector<std::pair<unsigned int, IG_Annot*>> signatureAnnots;
    std::mutex liveMutex;
    std::set<FakePage*> live;
    std::atomic<int> destroyed{0};
    std::atomic<int> doubleDeletes{0};
    // Fault switches for _LoadPage: nullLoad makes it return null, and throwOnLoad makes it throw
    // after the hook has run.
    bool nullLoad = false;
    bool throwOnLoad = false;
    bool flushResult = true;
    // When set, an inserted page is built with index -1 instead of its real position.
    bool newPageWrongIndex = false;
    // Runs inside _LoadPage, before the page is made.
    std::function<void(int)> loadHook;

    using IG_Document::CloseAllPage;
    using IG_Document::FixDocIndex;
    using IG_Document::FixDocVerIndex;

protected:
    bool _ParseDocument() override {
        ++calls.parseDocument;
        return setup.parseOk;
    }
    bool _LoadSignature() override {
        ++calls.loadSignature;
        return setup.signatureOk;
    }
    int _PageCount() override {
        ++calls.pageCount;
        return static_cast<int>(order.size());
    }
    // The order of steps is: count the call, run the hook, then any injected failure, and only
    // then lock. The hook runs outside modelMutex, so it can call PageIndexByID or PositionOf
    // without deadlocking on the non-recursive mutex.
    IG_Page* _LoadPage(int index) override {
        ++calls.loadPage;
        if (loadHook) loadHook(index);
        if (throwOnLoad) throw std::runtime_error("load failed");
        if (nullLoad) return nullptr;
        std::lock_guard<std::mutex> hold(modelMutex);
        return new FakePage(this, index, order[index], weights[index]);
    }
    // Width and height are ignored. An index of -1 appends, and a new page has a weight, and so a
    // parsed object count, of 1.
    IG_Page* _InsertPage(int index, float, float) override {
        ++calls.insertPage;
        std::lock_guard<std::mutex> hold(modelMutex);
        unsigned int id = nextId++;
        int position = index == -1 ? static_cast<int>(order.size()) : index;
        order.insert(order.begin() + position, id);
        weights.insert(weights.begin() + position, 1);
        return new FakePage(this, newPageWrongIndex ? -1 : position, id, 1);
    }
    void _RemovePage(int index) override {
        ++calls.removePage;
        std::lock_guard<std::mutex> hold(modelMutex);
        order.erase(order.begin() + index);
        weights.erase(weights.begin() + index);
    }
    // Only the call is counted; the work is left to IG_Document's own _RemovePages.
    void _RemovePages(int startIndex, int endIndex) override {
        ++calls.removePages;
        IG_Document::_RemovePages(startIndex, endIndex);
    }
    void _SwapPage(int a, int b) override {
        ++calls.swapPage;
        std::lock_guard<std::mutex> hold(modelMutex);
        std::swap(order[a], order[b]);
        std::swap(weights[a], weights[b]);
    }
    // to indexes the list after the page has been taken out. For example, order {A, B, C} moved
    // from 0 to 2 becomes {B, C} and then {B, C, A}.
    void _MovePage(int from, int to) override {
        ++calls.movePage;
        std::lock_guard<std::mutex> hold(modelMutex);
        unsigned int id = order[from];
        int w = weights[from];
        order.erase(order.begin() + from);
        weights.erase(weights.begin() + from);
        order.insert(order.begin() + to, id);
        weights.insert(weights.begin() + to, w);
    }
    bool _FlushToPackage() override {
        ++calls.flushDocument;
        return flushResult;
    }
};

// Every document the package makes gets its own copy of the package's setup.
class FakePackage : public IG_Package {
public:
    // The destructor closes all documents, which closes their pages in turn.
    explicit FakePackage(DocumentSetup setup = {}) : setup(std::move(setup)) {}
    ~FakePackage() override { CloseAllDocument(); }
    IG_PACKAGE_RESERVED_OVERRIDES

    using IG_Package::CloseAllDocument;
    using IG_Package::SetDocumentCount;

    DocumentSetup setup;
    Calls calls;
    std::atomic<int> documentsDeleted{0};
    bool refuse = false;
    // Version index given to documents loaded without one (-1 = left unknown until parsed).
    int loadedVersion = -1;

protected:
    IG_Document* _LoadDocument(int docIndex, int versionIndex) override;
    // Added documents are plain FakeDocuments, so their deletion does not count in
    // documentsDeleted.
    IG_Document* _AddDocument(int docIndex, int versionIndex) override {
        ++calls.addDocument;
        return new FakeDocument(this, docIndex, versionIndex, setup);
    }
};

// A document that reports its deletion to its package.
class TrackedDocument : public FakeDocument {
public:
    using FakeDocument::FakeDocument;
    // The static_cast holds because every FakeDocument's package is the FakePackage passed to its
    // constructor.
    ~TrackedDocument() override { ++static_cast<FakePackage*>(m_package)->documentsDeleted; }
};

// refuse makes loading fail with null. A negative versionIndex is replaced by loadedVersion, and
// only loaded documents are TrackedDocuments.
inline IG_Document* FakePackage::_LoadDocument(int docIndex, int versionIndex) {
    ++calls.loadDocument;
    if (refuse) return nullptr;
    return new TrackedDocument(this, docIndex, versionIndex < 0 ? loadedVersion : versionIndex, setup);
}

// This is defined after FakePackage is complete, so FakePackage* converts to IG_Package*.
inline IG_Package* FakeDocument::Package() { return m_package; }

// The object count comes from the document's weight at that position. Registration marks the page
// live until its destructor runs.
inline FakePage::FakePage(FakeDocument* doc, int index, unsigned int id, int objCount)
    : IG_Page(doc, index), m_fakeDoc(doc), m_id(id) {
    m_parsedObjCount = objCount;
    doc->Register(this);
}

// The page unregisters first, then deletes what it owns: current and removed annotations, layers
// with their appearances, and the last text page built.
inline FakePage::~FakePage() {
    m_fakeDoc->Unregister(this);
    for (FakeAnnot* a : annots) delete a;
    for (FakeAnnot* a : removedAnnots) delete a;
    for (FakeLayer* l : layers) delete l;
    delete builtTextPage;
}

// Every call is counted, failing ones included. modified is cleared only on success.
inline bool FakePage::FlushToPackage() {
    ++m_fakeDoc->calls.flushPage;
    if (!flushOk) return false;
    modified = false;
    return true;
}

inline bool FakePage::_ParseContent() {
    ++m_fakeDoc->calls.parseContent;
    return parseOk;
}

inline bool FakePage::_LoadAnnot() {
    ++m_fakeDoc->calls.loadAnnot;
    return annotOk;
}

inline IG_TextPage* FakePage::_TextPage(TextpageParseParam param) {
    // The destructor deletes only the text page held in builtTextPage.
    ++m_fakeDoc->calls.textPage;
    // The page keeps only the latest text page; the library deletes the one it replaces.
    builtTextPage = new FakeTextPage(param);
    return builtTextPage;
}

// A parsed document with the given per-page object counts, held by its own package.
struct Fixture {
    // The package owns the document. LoadDocument(0, -1) yields a TrackedDocument with version -1,
    // and ParseDocument runs once, so calls.parseDocument is 1 when a test starts.
    explicit Fixture(std::vector<int> objCounts, bool canEdit = true) {
        DocumentSetup setup;
        setup.objCounts = std::move(objCounts);
        setup.canEdit = canEdit;
        package = new FakePackage(setup);
        doc = static_cast<FakeDocument*>(package->LoadDocument(0, -1));
        doc->ParseDocument();
    }
    // Deleting the package closes its documents, and with them their pages, so a Fixture leaves
    // nothing alive.
    ~Fixture() { delete package; }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    FakePage* Load(int index) { return static_cast<FakePage*>(doc->LoadPage(index)); }

    FakePackage* package;
    FakeDocument* doc;
};

}  // namespace fake
