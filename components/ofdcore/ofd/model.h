// The OFD package model: what a reader finds in a package and the edits a writer makes to it.
//
// The XML parts stay loaded as pugixml trees and are the source of truth: edits change the trees (and mark
// their parts changed), and the structures below are views built from them. Saving rewrites the changed
// XML parts, writes new parts, and copies every other entry through unchanged.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ofd/util.h"
#include "ofd/zip_archive.h"

namespace ofd {

class Package;
class Document;

struct XmlPart {
    std::string name;  // entry name in the package
    Bytes text;        // the entry as read: the tree's strings point into it
    pugi::xml_document doc;
    bool dirty = false;
    bool damaged = false;  // not well-formed: holds what could be read
    // Held parts (the content of loaded pages) are dropped when the last hold ends, unless something else
    // asked for them directly (pinned) or they were changed.
    int holds = 0;
    bool pinned = true;
    uint64_t revision = 0;  // counts edits (Touch), so that indexes over the part know when to rebuild
    pugi::xml_node Root() const { return doc.document_element(); }
    std::string Dir() const;  // folder of the part, "" for the root
};

// Kinds carry the bit values of the document model's page-object types.
enum class ObjKind : uint32_t { Unknown = 0, Image = 1, Path = 2, Text = 4, Video = 8, Composite = 16 };

struct Color {
    bool present = false;
    std::vector<double> value;  // components in the colour space, 0..255 for RGB
    int index = -1;
    uint32_t colorSpace = 0;
    int alpha = 255;
    std::string shading;   // "AxialShd", "RadialShd", "Pattern" ... when the colour is not plain
    uint32_t Rgb() const;  // 0xRRGGBB (grey and CMYK converted), black when unknown
};

struct Dest {
    std::string type = "XYZ";
    uint32_t pageId = 0;
    double left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
};

struct Action {
    std::string event = "CLICK";  // DO, PO, CLICK
    std::string kind;             // Goto, URI, GotoA, Sound, Movie
    bool hasDest = false;
    Dest dest;
    std::string bookmark;
    std::string uri, base;
    uint32_t attachId = 0;
    bool newWindow = true;
    uint32_t resourceId = 0;
    int volume = 100;
    bool repeat = false, synchronous = false;
    std::string op = "Play";
    std::optional<Box> region;
};

struct TextCode {
    double x = 0, y = 0;
    std::vector<double> dx, dy;  // advances between successive glyphs, expanded
    std::string text;            // UTF-8
};

struct GlyphTransform {
    int codePosition = 0, codeCount = 1, glyphCount = 1;
    std::vector<uint32_t> glyphs;
};

// A list that nearly always holds one item (the text codes and the glyph transforms of a text unit): the
// first item lives in place, so reading a page allocates nothing for it. Read it as a vector; it grows only
// at the end.
template <class T>
class OneOrMore {
public:
    template <class List, class Item>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Item*;
        using reference = Item&;
        Iterator(List* list, size_t i) : m_list(list), m_i(i) {}
        Item& operator*() const { return (*m_list)[m_i]; }
        Item* operator->() const { return &(*m_list)[m_i]; }
        Iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const Iterator& o) const { return m_i != o.m_i; }

    private:
        List* m_list;
        size_t m_i;
    };
    using iterator = Iterator<OneOrMore, T>;
    using const_iterator = Iterator<const OneOrMore, const T>;

    void push_back(T item) {
        if (m_first)
            m_rest.push_back(std::move(item));
        else
            m_first.emplace(std::move(item));
    }
    bool empty() const { return !m_first; }
    size_t size() const { return m_first ? 1 + m_rest.size() : 0; }
    T& operator[](size_t i) { return i == 0 ? *m_first : m_rest[i - 1]; }
    const T& operator[](size_t i) const { return i == 0 ? *m_first : m_rest[i - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::optional<T> m_first;
    std::vector<T> m_rest;
};

struct PathCommand {
    char op = 'M';  // M L Q B A C S
    std::vector<double> args;
};

struct GraphicObject {
    ObjKind kind = ObjKind::Unknown;
    uint32_t id = 0;
    std::string name;
    Box boundary;  // in the parent's space (the page for top-level units)
    Matrix ctm;
    bool hasCtm = false;
    double lineWidth = 0.353;
    int alpha = 255;
    bool visible = true;
    uint32_t drawParam = 0;
    Color fill, stroke;
    bool doFill = false, doStroke = false;
    // text
    uint32_t font = 0;
    double size = 0;
    double hscale = 1;
    int readDirection = 0, charDirection = 0, weight = 400;
    bool italic = false;
    OneOrMore<TextCode> codes;
    OneOrMore<GlyphTransform> transforms;
    // path
    std::string pathData;
    bool evenOdd = false;
    // image and composite
    uint32_t resourceId = 0;
    bool hasClips = false;
    std::vector<Action> actions;
    std::vector<GraphicObject> children;  // content of a composite unit
    // placement and origin
    Matrix toPage;  // unit space to page space
    Box bounds;     // bounding box in page space
    XmlPart* part = nullptr;
    pugi::xml_node node;
    size_t CountWithChildren() const;
};

struct Layer {
    uint32_t id = 0;
    std::string type = "Body";
    uint32_t drawParam = 0;
    bool fromTemplate = false;
    uint32_t templateId = 0;
    std::vector<GraphicObject> objects;
    XmlPart* part = nullptr;
    pugi::xml_node node;
};

struct PageContent {
    Box area;
    std::vector<Layer> layers;
    std::vector<std::pair<uint32_t, std::string>> templates;  // template ID, ZOrder
    std::vector<Action> actions;
    size_t objectCount = 0;  // graphic units built, composite content included
    XmlPart* part = nullptr;
    std::shared_ptr<void> hold;  // keeps the page's part (and the nodes above) loaded while this view lives
};

struct FontRes {
    uint32_t id = 0;
    std::string name, family, charset = "unicode";
    bool serif = false, bold = false, italic = false, fixedWidth = false;
    std::string file;  // entry name of the embedded font, empty when none
};

struct MediaRes {
    uint32_t id = 0;
    std::string type = "Image", format;
    std::string file;  // entry name
};

struct DrawParamRes {
    uint32_t id = 0, relative = 0;
    std::optional<double> lineWidth;
    Color fill, stroke;
};

struct ColorSpaceRes {
    uint32_t id = 0;
    std::string type = "RGB";
    int bitsPerComponent = 8;
};

struct CompositeRes {
    uint32_t id = 0;
    double width = 0, height = 0;
    XmlPart* part = nullptr;
    pugi::xml_node node;  // the CompositeGraphicUnit element
};

struct Resources {
    std::map<uint32_t, FontRes> fonts;
    std::map<uint32_t, MediaRes> media;
    std::map<uint32_t, DrawParamRes> drawParams;
    std::map<uint32_t, ColorSpaceRes> colorSpaces;
    std::map<uint32_t, CompositeRes> composites;
    std::set<std::string> parts;  // resource files read
};

struct TemplateRef {
    uint32_t id = 0;
    std::string name, zorder = "Background";
    std::string path;  // entry name of its content
};

struct Annotation {
    uint32_t id = 0;
    std::string type, subtype, creator, lastModDate, remark;
    bool visible = true, print = true, noZoom = false, noRotate = false, readOnly = true;
    std::vector<std::pair<std::string, std::string>> parameters;
    Box boundary;
    bool hasAppearance = false;
    std::vector<GraphicObject> appearance;
    std::vector<Action> actions;
    uint32_t ordinal = 0;  // place among the part's Annot elements of the same ID (IDs may repeat)
    XmlPart* part = nullptr;
    pugi::xml_node node;
    std::shared_ptr<void> hold;  // keeps the annotation part loaded while a view of it lives
};

struct OutlineItem {
    std::string title;
    int count = 0;
    bool expanded = true;
    std::vector<Action> actions;
    std::vector<OutlineItem> children;
};

struct Bookmark {
    std::string name;
    Dest dest;
};

struct Attachment {
    uint32_t id = 0;
    std::string name, format, creationDate, modDate, usage;
    double sizeKB = 0;      // the declared Size: often wrong or 0
    double dataSizeKB = 0;  // the size of the data in the package (0 when the file is missing)
    bool visible = true;
    std::string file;  // entry name
};

struct StampAnnot {
    uint32_t id = 0;
    uint32_t pageRef = 0;
    Box boundary;
};

struct Signature {
    uint32_t id = 0;
    std::string type = "Seal";
    std::string path;  // Signature.xml
    std::string provider, company, method, dateTime, sealFile, signedValueFile;
    std::vector<StampAnnot> stamps;
    std::vector<std::string> references;
};

struct TagNode {
    std::string name, text;
    std::vector<std::pair<uint32_t, uint32_t>> objectRefs;  // page ID, object ID
    std::vector<TagNode> children;
};

struct CustomTag {
    std::string nameSpace, schemaLoc, file;
    TagNode root;
};

struct Permissions {
    bool edit = true, annot = true, exportable = true, signature = true, watermark = true, printScreen = true;
    bool printable = true;
    int copies = -1;
    std::string startDate, endDate;
};

struct Preferences {
    std::string pageMode = "None", pageLayout = "OneColumn", tabDisplay = "DocTitle", zoomMode = "Default";
    double zoom = 0;
    bool hideToolbar = false, hideMenubar = false, hideWindowUI = false;
};

struct VersionInfo {
    std::string id, baseLoc;
    int index = 0;
    bool current = false;
};

// The keys of the document information, in the order of the standard.
extern const char* const kMetadataKeys[12];

// One DocBody of the package.
class Document {
public:
    Document(Package& package, int index, pugi::xml_node docBody);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool Load(std::string* error);
    Package& Owner() { return package_; }
    int Index() const { return index_; }
    const std::string& RootPath() const { return docXml_->name; }
    const std::vector<VersionInfo>& Versions() const { return versions_; }

    // Document information; keys are the element names (Title, Author ...), anything else is custom data.
    std::string Metadata(const std::string& key);
    std::vector<std::pair<std::string, std::string>> AllMetadata();
    std::vector<std::pair<std::string, std::string>> CustomData();
    void SetMetadata(const std::string& key, const std::string& value);
    void RemoveMetadata(const std::string& key);

    size_t PageCount();
    uint32_t PageId(size_t index);
    int PageIndexById(uint32_t id);
    const Box& DocumentBox() const { return pageArea_; }
    bool HasDocumentBox() const { return hasPageArea_; }
    // Page box: the page's own Area, else the document's PageArea. False with *error when the page part is
    // gone.
    bool PageBox(size_t index, Box& box, std::string* error);
    std::unique_ptr<PageContent> ParsePage(size_t index, std::string* error);

    const Resources& Res() { return res_; }
    const std::vector<TemplateRef>& Templates() const { return templates_; }
    std::unique_ptr<PageContent> ParseTemplate(uint32_t templateId, std::string* error);
    uint32_t MaxUnitId() const { return maxUnitId_; }

    std::vector<OutlineItem> Outlines();
    std::vector<Bookmark> Bookmarks();
    std::vector<Action> DocActions();
    Permissions GetPermissions();
    Preferences GetPreferences();
    void SetPreferences(const Preferences& p);
    std::vector<CustomTag> CustomTags();
    std::vector<Signature> Signatures();

    // Annotations of a page (by page ID); empty when none. Unbound views (`bound` false) carry values only:
    // no part, node, hold or appearance units, so the part's tree is let go at once; AnnotationNode finds
    // the element again when it is needed.
    std::vector<Annotation> PageAnnotations(uint32_t pageId, std::string* error, bool bound = true);
    // The Annot element `ordinal` among those of ID `annotId` on the page, with its part kept loaded by
    // *hold; null when it is gone.
    pugi::xml_node AnnotationNode(uint32_t pageId, uint32_t annotId, uint32_t ordinal, XmlPart** part,
                                  std::shared_ptr<void>* hold);
    // Adds an annotation element to the page's annotation part (created when needed); returns it.
    pugi::xml_node AddAnnotation(uint32_t pageId, const std::string& type, int index, XmlPart** part);
    // Removes the Annot element `ordinal` among those of ID `annotId` on the page.
    bool RemoveAnnotation(uint32_t pageId, uint32_t annotId, uint32_t ordinal = 0);
    // The view of one Annot element; its appearance's units only when `appearance`.
    Annotation ReadAnnotation(XmlPart* part, pugi::xml_node a, bool appearance = true);
    // ID of a font resource named `name`, added to a document resource part when there is none.
    uint32_t EnsureFont(const std::string& name);
    // Adds a MultiMedia resource (`type` Image, Audio or Video; `format` such as "PNG") whose file, named
    // from the new ID and `extension` (".png"), holds `data`. It goes into the first DocumentRes part,
    // made (with its reference) when there is none. Returns the new ID; 0 with *error, nothing changed.
    uint32_t AddMedia(const std::string& type, const std::string& format, const std::string& extension,
                      Bytes data, std::string* error);

    std::vector<Attachment> Attachments();
    bool ReadAttachment(uint32_t id, Bytes& out, std::string* error);
    // Adds a file as an attachment; returns its ID (0 on failure).
    uint32_t AddAttachment(const std::string& name, const std::string& format, const Bytes& data,
                           std::string* error);
    bool RemoveAttachment(uint32_t id);

    // Page edits. Indices are checked by the caller.
    bool InsertPage(size_t index, double width, double height, std::string* error);
    bool RemovePage(size_t index);
    bool SwapPages(size_t a, size_t b);
    bool MovePage(size_t from, size_t to);
    // Appends copies of pages of another document with the resources and templates they use, the
    // outline entries and bookmarks that lead to them, and (unless switched off) every attachment of the
    // source (clashing names renamed) and its custom tags of the pages taken. Every ID copied is moved above
    // ours, so all IDs of the result stay unique.
    struct CopyOptions {
        bool attachments = true;
        bool customTags = true;
        bool navigation = true;  // outline entries and bookmarks
    };
    bool AppendPagesFrom(Document& src, const std::vector<size_t>& pages, std::string* error);
    bool AppendPagesFrom(Document& src, const std::vector<size_t>& pages, const CopyOptions& options,
                         std::string* error);

    // Page-object edits: the XML node is created in the layer's part; the caller parses it back.
    uint32_t NewId();
    void Touch(XmlPart* part);
    GraphicObject BuildObject(XmlPart* part, pugi::xml_node node, const Matrix& parentToPage,
                              std::string* error);
    // Ensures MaxUnitID is above every ID used (called before saving a changed document).
    void FixMaxUnitId();
    bool Changed();

    // Location of a reference made in `part` (its BaseLoc folder when given), resolved inside the package.
    std::optional<std::string> Resolve(const std::string& dir, const std::string& loc);

private:
    friend class Package;
    struct PageSlot {
        uint32_t id = 0;
        pugi::xml_node node;  // Page element of Document.xml
        std::string path;
        bool hasBox = false;  // box read from the head of the part, while the part is not loaded
        Box box;
    };
    struct ParseState {
        size_t objects = 0;
        std::vector<uint32_t> compositeStack;
        std::vector<uint32_t> templateStack;
        std::string error;
    };

    void ReadCommonData();
    void ReadResourceFile(const std::string& loc, const std::string& dir);
    // Folder a resource part's files are relative to: its BaseLoc, else its own folder.
    std::string ResourceBase(const XmlPart& part) const;
    // The first usable resource part (DocumentRes, or PublicRes too when `publicToo`); a DocumentRes part
    // (with its reference in CommonData) is made when there is none.
    XmlPart* ResourcePart(bool publicToo);
    // The first resource part of the kinds asked for, in CommonData order, that can be rewritten without
    // loss; null when there is none.
    XmlPart* UsableResourcePart(bool publicRes, bool documentRes);
    void ReadPages();
    XmlPart* OptionalPart(pugi::xml_node parent, const char* local);
    bool ParseUnits(pugi::xml_node parent, XmlPart* part, const Matrix& parentToPage,
                    std::vector<GraphicObject>& out, int depth, ParseState& st);
    bool ParseObject(pugi::xml_node n, XmlPart* part, const Matrix& parentToPage, GraphicObject& o, int depth,
                     ParseState& st);
    bool ParseLayers(pugi::xml_node pageRoot, XmlPart* part, bool fromTemplate, uint32_t tplId,
                     PageContent& pc, ParseState& st);
    bool AddTemplateLayers(pugi::xml_node pageRoot, const std::string& zorder, PageContent& pc,
                           ParseState& st, int depth);
    void ApplyDrawParam(GraphicObject& o);
    pugi::xml_node DocInfo(bool create);
    pugi::xml_node DocumentChild(const char* local, bool create);
    XmlPart* AttachmentsPart(bool create);
    XmlPart* AnnotationsPart(bool create);
    std::string AnnotationPartFor(uint32_t pageId, bool create);
    void ScanMaxId();
    std::string RelativeToDoc(const std::string& dir, const std::string& path) const;
    void RemapIds(pugi::xml_node n, uint32_t offset);
    // After a page is deleted: bookmarks, outline entries and actions that lead to it go, custom tags
    // stop marking its objects.
    void DropReferencesToPage(uint32_t pageId);
    std::vector<XmlPart*> CustomTagParts(XmlPart** list);
    void CopyNavigationFrom(Document& src, const std::vector<size_t>& pages, uint32_t offset);
    void CopyAttachmentsFrom(Document& src, uint32_t offset);
    void CopyCustomTagsFrom(Document& src, const std::set<uint32_t>& srcPages, uint32_t offset);
    std::string CopyPartFrom(Document& src, const std::string& srcPath, const std::string& stem,
                             uint32_t offset, std::string* error);
    // Copies the resources of `src` (its document's and the pages' own) with IDs moved by `offset`, into
    // our resource part of the same kind when there is one.
    bool CopyResourcesFrom(Document& src, const std::vector<size_t>& pages, uint32_t offset,
                           std::string* error);

    Package& package_;
    int index_;
    pugi::xml_node docBody_;
    XmlPart* docXml_ = nullptr;
    Box pageArea_{0, 0, 210, 297};
    bool hasPageArea_ = false;
    uint32_t maxUnitId_ = 0;
    bool scannedIds_ = false;
    Resources res_;
    std::vector<TemplateRef> templates_;
    std::vector<PageSlot> pages_;
    std::map<uint32_t, size_t> pageIndexById_;  // first page with each ID
    std::vector<VersionInfo> versions_;
    // Page ID to its first entry in the annotation list, valid for one revision of that list.
    struct AnnotationIndex {
        const XmlPart* list = nullptr;
        uint64_t revision = 0;
        std::map<uint32_t, pugi::xml_node> entries;
    } annotIndex_;
    std::map<uint32_t, size_t> templateIndex_;  // template ID to its last TemplateRef
    size_t templateIndexSize_ = 0;
    const TemplateRef* FindTemplate(uint32_t id);
};

class Package {
public:
    ~Package();
    // Opens a package image; nullptr with *error naming the missing or broken part.
    static std::unique_ptr<Package> Open(Bytes data, const Limits& limits, std::string* error);
    // A new package with one document: an A4 page area and no pages.
    static std::unique_ptr<Package> Create(const Limits& limits);

    int DocumentCount() const { return static_cast<int>(docs_.size()); }
    Document* Doc(int index) { return index >= 0 && index < DocumentCount() ? docs_[index].get() : nullptr; }
    const Limits& limits() const { return limits_; }
    std::recursive_mutex& Mutex() { return mutex_; }
    // Folder of OFD.xml (locations in it are relative to it).
    std::string OfdDir() const { return ofdXml_ ? ofdXml_->Dir() : std::string(); }
    XmlPart* OfdPart() const { return ofdXml_; }

    // Parts. Names are entry names (resolved locations).
    bool Has(const std::string& name) const;
    std::optional<std::string> Find(const std::string& name) const;
    XmlPart* Xml(const std::string& name, std::string* error);
    // The part loaded for as long as the returned hold lives (see XmlPart::holds); null with *error.
    std::shared_ptr<void> HoldXml(const std::string& name, XmlPart** part, std::string* error);
    // The part when its tree is loaded already, else null.
    XmlPart* LoadedXml(const std::string& name) const;
    // At most `most` bytes of the head of a part as stored (whole when shorter).
    bool ReadHead(const std::string& name, uint64_t most, Bytes& out, std::string* error);
    // Number of XML trees built from package entries so far (a measure for tests of lazy loading).
    uint64_t XmlParseCount() const { return xmlParses_; }
    bool Read(const std::string& name, Bytes& out, std::string* error);
    // Size of an entry's data as Read would give it, without inflating it; nullopt when absent.
    std::optional<uint64_t> EntrySize(const std::string& name);
    XmlPart* NewXml(const std::string& name, const std::string& text);
    void Put(const std::string& name, Bytes data);
    void Remove(const std::string& name);
    std::string UniqueName(const std::string& stem, const std::string& suffix) const;
    std::vector<std::string> Names() const;
    void Warn(const std::string& text);
    std::vector<std::string> TakeWarnings();
    bool Changed() const;
    // Bytes of an entry as the opened file stored them (false for an entry it did not have).
    bool ReadOriginal(const std::string& name, Bytes& out, std::string* error) const;
    // Replaces a loaded XML part's content with `data` keeping the nodes the documents hold where the new
    // tree has the same element in the same place; false with *error when `data` does not parse.
    bool ReplaceXml(const std::string& name, const Bytes& data, std::string* error);
    // Entries whose saved bytes would differ from the opened file: added, removed or edited.
    std::vector<std::string> ChangedNames();
    // The Document.xml entry of document `index` ("" when there is none).
    std::string DocumentRootName(int index);

    bool Save(Bytes& out, std::string* error);
    // Writes to a temporary file in the target's folder and renames it over the target.
    bool SaveToFile(const std::string& path, std::string* error);

private:
    Package() = default;
    enum class State { Original, New, Removed };
    struct Entry {
        State state = State::Original;
        Bytes data;  // New
    };

    Limits limits_;
    std::unique_ptr<ZipReader> zip_;
    std::map<std::string, Entry> entries_;
    std::vector<std::string> order_;
    std::map<std::string, std::unique_ptr<XmlPart>> xml_;
    mutable std::map<std::string, std::set<std::string>> lowerNames_;  // lower-case entry name to the names
    mutable bool lowerBuilt_ = false;
    uint64_t xmlParses_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lets holds outliving the package do nothing
    void AddEntry(const std::string& name, Entry entry);
    void ReleaseHold(XmlPart* part);
    std::vector<std::unique_ptr<Document>> docs_;
    XmlPart* ofdXml_ = nullptr;
    std::vector<std::string> warnings_;
    std::recursive_mutex mutex_;
};

// Reads a whole file with the package size limit; false with *error.
bool ReadFile(const std::string& path, uint64_t limit, Bytes& out, std::string* error);
// Writes bytes to path through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string& path, const Bytes& data, std::string* error);

std::vector<PathCommand> ParsePathData(std::string_view data, size_t maxCommands, double limit);
// Bounding box of path data in its own space (control points included).
std::optional<Box> PathBounds(const std::vector<PathCommand>& cmds);

}  // namespace ofd
