// Edits of a document: metadata, pages, annotations, attachments, identifiers and page copies.
#include <algorithm>
#include <ctime>

#include "ofd/model.h"
#include "ofd/xml.h"

namespace ofd {

namespace {

// Schema order of the Document root's children. OrderedChild and DocumentChild use each name's
// index to place a newly created child, so Pages, for example, lands before Outlines whatever
// order the calls come in.
const char* const kDocumentOrder[] = {"CommonData",  "Pages",        "Outlines",  "Permissions",
                                      "Actions",     "VPreferences", "Bookmarks", "Attachments",
                                      "Annotations", "CustomTags",   "Extensions"};
// Order of CommonData's children. It is used when a MaxUnitID, DocumentRes or PublicRes element is
// inserted, so that TemplatePage and DefaultCS stay after the resource references.
const char* const kCommonDataOrder[] = {"MaxUnitID",   "PageArea",     "PublicRes",
                                        "DocumentRes", "TemplatePage", "DefaultCS"};
// Order of the resource groups inside a Res root. A group such as Fonts or MultiMedias is created
// at this position when the first entry of its kind is added.
const char* const kResOrder[] = {"ColorSpaces", "DrawParams", "Fonts", "MultiMedias",
                                 "CompositeGraphicUnits"};
// Order of DocInfo's children. Indices 0 to 11 are the fixed fields that SetMetadata and
// RemoveMetadata treat as plain elements. Index 12, CustomDatas, and any name not listed fall
// through to the named CustomData entries.
const char* const kDocInfoOrder[] = {"DocID",        "Title",          "Author",     "Subject", "Abstract",
                                     "CreationDate", "ModDate",        "DocUsage",   "Cover",   "Keywords",
                                     "Creator",      "CreatorVersion", "CustomDatas"};

// Linear search that returns the name's index, or N when the name is absent, so unknown names rank
// after every known one. Example: OrderOf(kResOrder, "Fonts") is 2 and OrderOf(kResOrder, "Foo")
// is 5.
template <size_t N>
int OrderOf(const char* const (&order)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (name == order[i]) return static_cast<int>(i);
    return static_cast<int>(N);
}

// Finds or creates a child in the order a schema gives, so that written parts stay valid.
template <size_t N>
pugi::xml_node OrderedChild(pugi::xml_node parent, const char* const (&order)[N], const char* local,
                            bool create) {
    // An existing child is returned where it stands, even if it is out of schema order; only a new
    // child is placed.
    pugi::xml_node c = Child(parent, local);
    if (c || !create) return c;
    int mine = OrderOf(order, local);
    // The new child goes before the first element sibling ranked later than it. Example: under a
    // root holding CommonData and Outlines, Pages (rank 1) passes CommonData (0) and goes before
    // Outlines (2). Text and comment nodes are ignored, and an unlisted local name (rank N) is
    // appended at the end.
    for (pugi::xml_node s = parent.first_child(); s; s = s.next_sibling())
        if (s.type() == pugi::node_element && OrderOf(order, LocalName(s)) > mine)
            return AddChild(parent, local, s);
    return AddChild(parent, local);
}

// Gives the current UTC time as "YYYY-MM-DDTHH:MM:SS" with no zone suffix, used for creation and
// modification dates. The 19 characters plus the terminator fit the 32-byte buffer, and gmtime_r
// is the POSIX reentrant form.
std::string Now() {
    time_t t = time(nullptr);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tmv);
    return buf;
}

// Makes a name usable as a single package entry. Slashes, backslashes, colons and control bytes
// become '_', so the name cannot add directories, while bytes from 0x80 up pass unchanged and
// UTF-8 names survive. Example: "a/b:c.txt" becomes "a_b_c.txt", and "", "." and ".." become
// "attachment".
std::string SafeFileName(const std::string& name) {
    std::string out;
    for (char c : name)
        out.push_back(c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
    if (out.empty() || out == "." || out == "..") out = "attachment";
    return out;
}

// Valid UTF-8 without the characters XML cannot carry (controls other than tab and line ends,
// U+FFFE, U+FFFF).
bool XmlCanHold(std::string_view text) {
    // Validity is checked before decoding, so only well-formed sequences reach the character scan.
    if (!IsValidUtf8(text)) return false;
    for (char32_t c : Utf8ToU32(text))
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF) return false;
    return true;
}

// Local names, with the prefix already stripped by RemapIds, of attributes that carry an object ID
// or point to one. Every value in these attributes moves by the same offset when parts are copied,
// so definitions and references stay paired.
bool IsIdAttribute(std::string_view name) {
    static const char* const names[] = {"ID",         "Font",     "ResourceID", "DrawParam", "TemplateID",
                                        "ColorSpace", "Relative", "PageID",     "PageRef",   "AttachID"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// True when an Action element goes to the page `pageId`, directly or through a bookmark that is gone.
bool LeadsTo(pugi::xml_node action, uint32_t pageId, const std::set<std::string>& goneBookmarks) {
    // Only Goto actions can lead to a page; any other action kind yields false. A Dest matches
    // when its PageID equals pageId, and a missing PageID does not match. A Bookmark target
    // matches when its Name is among the bookmarks already removed for this page.
    pugi::xml_node go = Child(action, "Goto");
    if (!go) return false;
    if (pugi::xml_node dest = Child(go, "Dest")) return AttrId(dest, "PageID") == pageId;
    if (pugi::xml_node mark = Child(go, "Bookmark")) return goneBookmarks.count(AttrText(mark, "Name")) > 0;
    return false;
}

// Removes every Action below `n` that leads to the page, and Actions lists it leaves empty.
bool DropDanglingActions(pugi::xml_node n, uint32_t pageId, const std::set<std::string>& goneBookmarks) {
    bool changed = false;
    // Walks the subtree depth-first. The next sibling is taken before c may be removed, because a
    // removed node no longer links to its siblings. The return value tells whether anything below
    // n was removed.
    for (pugi::xml_node c = n.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_element) {
            if (Is(c, "Action") && LeadsTo(c, pageId, goneBookmarks)) {
                n.remove_child(c);
                changed = true;
            } else if (DropDanglingActions(c, pageId, goneBookmarks)) {
                changed = true;
                // An Actions list is removed only when something inside it was just dropped and no
                // element child remains; a list that was already empty is left alone.
                if (Is(c, "Actions") &&
                    !c.find_child([](pugi::xml_node x) { return x.type() == pugi::node_element; }))
                    n.remove_child(c);
            }
        }
        c = next;
    }
    return changed;
}

// Outline entries whose every action led to the page go; their children take their place.
bool PruneOutlines(pugi::xml_node parent, uint32_t pageId, const std::set<std::string>& goneBookmarks) {
    bool changed = false;
    for (pugi::xml_node c = parent.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (Is(c, "OutlineElem")) {
            // Sub-entries are pruned first, so any that are lifted into the parent below are
            // already final.
            changed |= PruneOutlines(c, pageId, goneBookmarks);
            pugi::xml_node actions = Child(c, "Actions");
            // Only an entry that had at least one Action and lost all of them is removed. Entries
            // without actions, which only group sub-entries, stay.
            bool had = actions && Child(actions, "Action");
            if (had && DropDanglingActions(c, pageId, goneBookmarks)) {
                changed = true;
                // DropDanglingActions may have removed the emptied Actions list itself, so finding
                // no Action under an Actions child means every action went.
                if (!Child(Child(c, "Actions"), "Action")) {
                    for (pugi::xml_node k = c.first_child(); k;) {
                        pugi::xml_node kn = k.next_sibling();
                        // Sub-entries move in front of c, in their original order, and take its
                        // place. They land before next, so this loop does not visit them again.
                        if (Is(k, "OutlineElem")) parent.insert_move_before(k, c);
                        k = kn;
                    }
                    parent.remove_child(c);
                }
            }
        }
        c = next;
    }
    // A count of sub-entries that was given is kept true.
    if (changed && Attr(parent, "Count")) {
        // Count is rewritten only when it was present and something changed, and it becomes the
        // number of direct OutlineElem children. Example: with Count 3, removing one entry whose
        // two sub-entries are lifted gives 4.
        int n = 0;
        for (pugi::xml_node k = parent.first_child(); k; k = k.next_sibling()) n += Is(k, "OutlineElem");
        SetAttr(parent, "Count", std::to_string(n));
    }
    return changed;
}

// Gives copied elements the namespace prefix of the part they now live in.
void Reprefix(pugi::xml_node n, const std::string& prefix) {
    // The prefix is placed in front of each element's local name exactly as given, so it must
    // include its own separator. Attributes and non-element nodes keep their names, and an empty
    // prefix leaves names unprefixed.
    if (n.type() != pugi::node_element) return;
    n.set_name((prefix + std::string(LocalName(n))).c_str());
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) Reprefix(c, prefix);
}

// `name`, or "stem (2).ext", "stem (3).ext" ... when it is taken.
std::string FreeName(const std::string& name, const std::set<std::string>& taken) {
    // The number goes before the last dot, or at the end when there is no dot or the only dot
    // starts the name. Example: with "report.pdf" and "report (2).pdf" taken, the result is
    // "report (3).pdf", and ".env" gives ".env (2)". The loop ends because taken is finite.
    if (!taken.count(name)) return name;
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    for (int k = 2;; ++k) {
        std::string candidate = name.substr(0, dot) + " (" + std::to_string(k) + ")" + name.substr(dot);
        if (!taken.count(candidate)) return candidate;
    }
}

}  // namespace

// Marks a part for writing and bumps its revision; AnnotationPartFor compares revisions to know
// when its index is stale. A null part is ignored.
void Document::Touch(XmlPart* part) {
    if (part) {
        part->dirty = true;
        ++part->revision;
    }
}

bool Document::Changed() { return package_.Changed(); }

// Turns a package path into a reference from the document part's directory. Paths inside dir
// become relative and others become absolute with a leading "/". Example: with dir "Doc_0",
// "Doc_0/Pages/Page_5/Content.xml" becomes "Pages/Page_5/Content.xml" and "Res/a.xml" becomes
// "/Res/a.xml"; an empty dir returns the path as it is.
std::string Document::RelativeToDoc(const std::string& dir, const std::string& path) const {
    if (dir.empty()) return path;
    if (path.rfind(dir + "/", 0) == 0) return path.substr(dir.size() + 1);
    return "/" + path;
}

pugi::xml_node Document::DocumentChild(const char* local, bool create) {
    pugi::xml_node n = OrderedChild(docXml_->Root(), kDocumentOrder, local, create);
    return n;
}

void Document::SetMetadata(const std::string& key, const std::string& value) {
    // Every edit takes the package's recursive mutex, so one editing method can call another that
    // locks it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (key.empty()) return;
    // Text the part could not hold would make the saved document unreadable: refuse it, keep the old.
    if (!XmlCanHold(key) || !XmlCanHold(value)) {
        // An invalid key is shown as "?" so that the warning itself carries no bytes the text
        // could not hold.
        package_.Warn("Metadata(" + (IsValidUtf8(key) ? key : std::string("?")) +
                      ") not set: the value is not valid UTF-8 or holds control characters");
        return;
    }
    pugi::xml_node info = DocInfo(true);
    // Keywords replace the whole list. The old Keyword children are removed, then the value is
    // split on ';', each piece is trimmed and empty pieces are dropped. Example: "a; b;;c " gives
    // a, b and c.
    if (key == "Keywords") {
        pugi::xml_node kw = OrderedChild(info, kDocInfoOrder, "Keywords", true);
        while (kw.first_child()) kw.remove_child(kw.first_child());
        size_t start = 0;
        // The <= lets the piece after the last ';' be read, and start ends at size + 1. An empty
        // value leaves an empty Keywords element.
        while (start <= value.size()) {
            size_t end = value.find(';', start);
            if (end == std::string::npos) end = value.size();
            std::string word(Trim(std::string_view(value).substr(start, end - start)));
            if (!word.empty()) SetText(AddChild(kw, "Keyword"), word);
            start = end + 1;
        }
    } else if (OrderOf(kDocInfoOrder, key) < 12) {
        SetText(OrderedChild(info, kDocInfoOrder, key.c_str(), true), value);
    } else {
        // Any other key, including the literal "CustomDatas", is stored as a CustomData named by
        // the key. The first entry with that name is overwritten; otherwise one is appended.
        pugi::xml_node datas = OrderedChild(info, kDocInfoOrder, "CustomDatas", true);
        pugi::xml_node target;
        for (pugi::xml_node c = datas.first_child(); c && !target; c = c.next_sibling())
            if (Is(c, "CustomData") && AttrText(c, "Name") == key) target = c;
        if (!target) {
            target = AddChild(datas, "CustomData");
            SetAttr(target, "Name", key);
        }
        SetText(target, value);
    }
    // DocInfo is kept in the package's main entry part, so that part is marked, not the document
    // part.
    Touch(package_.OfdPart());
}

void Document::RemoveMetadata(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    pugi::xml_node info = DocInfo(false);
    if (!info) return;
    // Fixed fields, Keywords included, are removed as whole elements, and nothing is marked when
    // the element is absent.
    if (OrderOf(kDocInfoOrder, key) < 12) {
        if (pugi::xml_node c = Child(info, key)) {
            info.remove_child(c);
            Touch(package_.OfdPart());
        }
        return;
    }
    // Only the first CustomData of that name is removed, and the CustomDatas container goes once
    // it holds none.
    pugi::xml_node datas = Child(info, "CustomDatas");
    for (pugi::xml_node c = datas.first_child(); c; c = c.next_sibling())
        if (Is(c, "CustomData") && AttrText(c, "Name") == key) {
            datas.remove_child(c);
            if (!Child(datas, "CustomData")) info.remove_child(datas);
            Touch(package_.OfdPart());
            return;
        }
}

void Document::SetPreferences(const Preferences& p) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    // VPreferences is rebuilt from p, so any child it had that Preferences does not cover is lost.
    pugi::xml_node n = DocumentChild("VPreferences", true);
    while (n.first_child()) n.remove_child(n.first_child());
    SetChildText(n, "PageMode", p.pageMode);
    SetChildText(n, "PageLayout", p.pageLayout);
    SetChildText(n, "TabDisplay", p.tabDisplay);
    SetChildText(n, "HideToolbar", p.hideToolbar ? "true" : "false");
    SetChildText(n, "HideMenubar", p.hideMenubar ? "true" : "false");
    SetChildText(n, "HideWindowUI", p.hideWindowUI ? "true" : "false");
    // Zoom and ZoomMode exclude each other: a positive zoom is written as Zoom, and zero or a
    // negative value writes ZoomMode instead.
    if (p.zoom > 0)
        SetChildText(n, "Zoom", FormatNumber(p.zoom));
    else
        SetChildText(n, "ZoomMode", p.zoomMode);
    Touch(docXml_);
}

// Runs once per Document; after that NewId counts up from maxUnitId_ alone. Code that brings in
// IDs later must therefore raise maxUnitId_ itself, as AppendPagesFrom does.
void Document::ScanMaxId() {
    if (scannedIds_) return;
    scannedIds_ = true;
    // Producers do not always keep MaxUnitID right; new IDs must not collide with any ID in the package.
    for (const std::string& name : package_.Names()) {
        // The length test keeps substr from throwing on names shorter than 4 characters, and the
        // ".xml" match ignores case.
        if (name.size() < 4 || ToLowerAscii(name.substr(name.size() - 4)) != ".xml") continue;
        std::string error;
        XmlPart* part = package_.Xml(name, &error);
        // Parts that cannot be parsed are skipped, and their IDs are not counted.
        if (!part) continue;
        struct Walker : pugi::xml_tree_walker {
            uint32_t max = 0;
            bool for_each(pugi::xml_node& n) override {
                for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                    std::string_view an(a.name());
                    // Any attribute named ID, with or without a namespace prefix, counts, in every
                    // element of every XML part.
                    if (an == "ID" || an.ends_with(":ID"))
                        if (auto v = ParseId(a.value())) max = std::max(max, *v);
                }
                return true;
            }
        } w;
        part->doc.traverse(w);
        // maxUnitId_ only rises here, so a value it already held is kept.
        maxUnitId_ = std::max(maxUnitId_, w.max);
    }
}

uint32_t Document::NewId() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    ScanMaxId();
    Touch(docXml_);  // MaxUnitID moves with every ID handed out
    // The returned ID is one above the highest seen or handed out so far, and it becomes the new
    // highest.
    return ++maxUnitId_;
}

// Brings CommonData/MaxUnitID up to maxUnitId_. The element is written when it is missing,
// unreadable or lower, and a larger stored value is kept.
void Document::FixMaxUnitId() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    ScanMaxId();
    pugi::xml_node cd = DocumentChild("CommonData", true);
    pugi::xml_node m = Child(cd, "MaxUnitID");
    // 4294967295 is the largest 32-bit unsigned value and is passed to ParseNumber as its bound.
    auto current = ParseNumber(Text(m), 4294967295.0);
    if (m && current && *current >= maxUnitId_) return;
    // A new MaxUnitID becomes CommonData's first child, the first place in kCommonDataOrder.
    if (!m) m = AddChild(cd, "MaxUnitID", cd.first_child());
    SetText(m, std::to_string(maxUnitId_));
    Touch(docXml_);
}

// Returns the attachment list that OptionalPart finds. With create set and no list present, it
// makes an empty Attachments part under "Attachs" in the document's directory and writes its
// reference in schema order. AnnotationsPart below does the same under "Annots".
XmlPart* Document::AttachmentsPart(bool create) {
    if (XmlPart* p = OptionalPart(docXml_->Root(), "Attachments")) return p;
    if (!create) return nullptr;
    std::string dir = docXml_->Dir();
    std::string path = package_.UniqueName((dir.empty() ? "" : dir + "/") + "Attachs/Attachments", ".xml");
    XmlPart* part =
        package_.NewXml(path, std::string("<ofd:Attachments xmlns:ofd=\"") + kOfdNamespace + "\"/>");
    SetText(DocumentChild("Attachments", true), RelativeToDoc(dir, path));
    Touch(docXml_);
    return part;
}

XmlPart* Document::AnnotationsPart(bool create) {
    if (XmlPart* p = OptionalPart(docXml_->Root(), "Annotations")) return p;
    if (!create) return nullptr;
    std::string dir = docXml_->Dir();
    std::string path = package_.UniqueName((dir.empty() ? "" : dir + "/") + "Annots/Annotations", ".xml");
    XmlPart* part =
        package_.NewXml(path, std::string("<ofd:Annotations xmlns:ofd=\"") + kOfdNamespace + "\"/>");
    SetText(DocumentChild("Annotations", true), RelativeToDoc(dir, path));
    Touch(docXml_);
    return part;
}

// Returns the package path of the page's annotation part, or an empty string when there is none
// and create is false.
std::string Document::AnnotationPartFor(uint32_t pageId, bool create) {
    XmlPart* list = AnnotationsPart(create);
    if (!list) return {};
    // Every page asks for its annotations: the list is indexed once per revision, not scanned per page.
    AnnotationIndex& ix = annotIndex_;
    // The index is rebuilt whenever the list part is a different object or has a new revision, so
    // any Touch of the list invalidates it.
    if (ix.list != list || ix.revision != list->revision) {
        ix.entries.clear();
        for (pugi::xml_node p = list->Root().first_child(); p; p = p.next_sibling())
            if (Is(p, "Page"))
                if (auto id = AttrId(p, "PageID")) ix.entries.emplace(*id, p);  // the first entry wins
        ix.list = list;
        ix.revision = list->revision;
    }
    if (auto it = ix.entries.find(pageId); it != ix.entries.end()) {
        pugi::xml_node p = it->second;
        auto path = Resolve(list->Dir(), ChildText(p, "FileLoc"));
        // An entry whose FileLoc does not resolve to an existing entry counts as absent when
        // create is false. With create, the entry is dropped and a fresh part is made.
        if (path && package_.Has(*path)) return *path;
        if (!create) return {};
        list->Root().remove_child(p);  // a dangling entry is replaced below
        ix.entries.erase(it);
    }
    if (!create) return {};
    std::string dir = list->Dir();
    // Example: page 12, with the list in "Doc_0/Annots", asks for
    // "Doc_0/Annots/Page_12/Annotation" with ".xml".
    std::string path = package_.UniqueName(
        (dir.empty() ? "" : dir + "/") + "Page_" + std::to_string(pageId) + "/Annotation", ".xml");
    package_.NewXml(path, std::string("<ofd:PageAnnot xmlns:ofd=\"") + kOfdNamespace + "\"/>");
    pugi::xml_node entry = AddChild(list->Root(), "Page");
    SetAttr(entry, "PageID", std::to_string(pageId));
    SetChildText(entry, "FileLoc", RelativeToDoc(dir, path));
    // Touching the list bumps its revision, so the next call re-indexes and finds the new entry.
    Touch(list);
    return path;
}

// Creates an Annot with a fresh ID, the given type and the current time in the page's annotation
// part, making that part if needed. partOut receives the part so the caller can mark it after
// filling in the annotation. The result is a null node when no part could be had.
pugi::xml_node Document::AddAnnotation(uint32_t pageId, const std::string& type, int index,
                                       XmlPart** partOut) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::string path = AnnotationPartFor(pageId, true);
    std::string error;
    XmlPart* part = path.empty() ? nullptr : package_.Xml(path, &error);
    if (!part) return {};
    pugi::xml_node root = part->Root();
    pugi::xml_node before;
    int i = 0;
    // index counts Annot children only. Example: with Annots A, B and C, index 1 inserts before B,
    // while a negative index or one past the last appends.
    for (pugi::xml_node a = root.first_child(); a && index >= 0; a = a.next_sibling())
        if (Is(a, "Annot") && i++ == index) before = a;
    pugi::xml_node n = AddChild(root, "Annot", before);
    SetAttr(n, "ID", std::to_string(NewId()));
    SetAttr(n, "Type", type);
    SetAttr(n, "LastModDate", Now());
    Touch(part);
    if (partOut) *partOut = part;
    return n;
}

// ordinal picks among the Annots that share annotId, counted from 0 in document order, and an
// Annot with a missing or unreadable ID counts as 0. Example: with two Annots of ID 7, ordinal 1
// removes the second.
bool Document::RemoveAnnotation(uint32_t pageId, uint32_t annotId, uint32_t ordinal) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::string path = AnnotationPartFor(pageId, false);
    std::string error;
    XmlPart* part = path.empty() ? nullptr : package_.Xml(path, &error);
    if (!part) return false;
    uint32_t n = 0;
    for (pugi::xml_node a = part->Root().first_child(); a; a = a.next_sibling())
        if (Is(a, "Annot") && AttrId(a, "ID").value_or(0) == annotId && n++ == ordinal) {
            part->Root().remove_child(a);
            Touch(part);
            return true;
        }
    return false;
}

// Returns the new attachment's ID, or 0 with *error set, so error must not be null. The size limit
// is checked before anything changes.
uint32_t Document::AddAttachment(const std::string& name, const std::string& format, const Bytes& data,
                                 std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (data.size() > package_.limits().maxEntrySize) {
        *error = "Attachment is larger than the entry size limit";
        return 0;
    }
    XmlPart* part = AttachmentsPart(true);
    if (!part) {
        *error = "Cannot create the attachment list";
        return 0;
    }
    uint32_t id = NewId();
    std::string file = SafeFileName(name);
    std::string stem = file, ext;
    size_t dot = file.rfind('.');
    // The extension comes from the name when it has a dot after the first character, and from
    // format otherwise. Example: name "scan" with format "pdf" gives stem "scan" and extension
    // ".pdf", while ".profile" keeps the whole name as its stem.
    if (dot != std::string::npos && dot > 0) {
        stem = file.substr(0, dot);
        ext = file.substr(dot);
    } else if (!format.empty()) {
        ext = "." + SafeFileName(format);
    }
    std::string dir = part->Dir();
    std::string path = package_.UniqueName((dir.empty() ? "" : dir + "/") + stem, ext);
    package_.Put(path, data);
    pugi::xml_node a = AddChild(part->Root(), "Attachment");
    SetAttr(a, "ID", std::to_string(id));
    // Name keeps the caller's text; only the stored file name is sanitized.
    SetAttr(a, "Name", name);
    if (!format.empty()) SetAttr(a, "Format", format);
    SetAttr(a, "CreationDate", Now());
    // Size is in kilobytes: 2048 bytes give 2.
    SetAttr(a, "Size", FormatNumber(static_cast<double>(data.size()) / 1024.0));
    SetAttr(a, "Visible", "true");
    SetChildText(a, "FileLoc", RelativeToDoc(dir, path));
    Touch(part);
    return id;
}

// Removes the first Attachment with this ID. Its data file goes too when FileLoc resolves to an
// existing entry, and the list entry is removed either way.
bool Document::RemoveAttachment(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    XmlPart* part = AttachmentsPart(false);
    if (!part) return false;
    for (pugi::xml_node a = part->Root().first_child(); a; a = a.next_sibling()) {
        if (!Is(a, "Attachment") || AttrId(a, "ID") != id) continue;
        if (auto f = Resolve(part->Dir(), ChildText(a, "FileLoc")); f && package_.Has(*f))
            package_.Remove(*f);
        part->Root().remove_child(a);
        Touch(part);
        return true;
    }
    return false;
}

bool Document::InsertPage(size_t index, double width, double height, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    double lim = package_.limits().maxCoordinate;
    // The test is written as a negated conjunction so that NaN sizes, which fail every comparison,
    // are rejected too.
    if (!(width > 0 && height > 0 && width <= lim && height <= lim)) {
        *error = "Page size(" + FormatNumber(width) + ", " + FormatNumber(height) + ") is invalid";
        return false;
    }
    // Two IDs are taken: one for the page and one for its single empty layer.
    uint32_t id = NewId();
    uint32_t layerId = NewId();
    std::string dir = docXml_->Dir();
    std::string path = package_.UniqueName(
        (dir.empty() ? "" : dir + "/") + "Pages/Page_" + std::to_string(id) + "/Content", ".xml");
    package_.NewXml(path, std::string("<ofd:Page xmlns:ofd=\"") + kOfdNamespace +
                              "\"><ofd:Area><ofd:PhysicalBox>" + FormatBox({0, 0, width, height}) +
                              "</ofd:PhysicalBox></ofd:Area><ofd:Content>" + "<ofd:Layer ID=\"" +
                              std::to_string(layerId) + "\"/></ofd:Content></ofd:Page>");
    pugi::xml_node pages = DocumentChild("Pages", true);
    // An index at or past the page count appends the page.
    pugi::xml_node before = index < pages_.size() ? pages_[index].node : pugi::xml_node();
    pugi::xml_node n = AddChild(pages, "Page", before);
    SetAttr(n, "ID", std::to_string(id));
    SetAttr(n, "BaseLoc", RelativeToDoc(dir, path));
    Touch(docXml_);
    // ReadPages rebuilds pages_ from the XML, so any index or node held from before this call is
    // stale.
    ReadPages();
    return true;
}

bool Document::RemovePage(size_t index) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (index >= pages_.size()) return false;
    // The slot is copied because ReadPages below replaces pages_.
    PageSlot slot = pages_[index];
    slot.node.parent().remove_child(slot.node);
    // The content file is deleted only when no other page entry uses the same path.
    bool shared = false;
    for (size_t i = 0; i < pages_.size(); ++i)
        if (i != index && pages_[i].path == slot.path) shared = true;
    if (!shared && !slot.path.empty()) package_.Remove(slot.path);
    // The page's annotations go with it.
    if (XmlPart* list = AnnotationsPart(false)) {
        // Only the first annotation entry with this page's ID is removed, together with its file.
        for (pugi::xml_node p = list->Root().first_child(); p; p = p.next_sibling()) {
            if (!Is(p, "Page") || AttrId(p, "PageID") != slot.id) continue;
            if (auto f = Resolve(list->Dir(), ChildText(p, "FileLoc")); f && package_.Has(*f))
                package_.Remove(*f);
            list->Root().remove_child(p);
            Touch(list);
            break;
        }
    }
    Touch(docXml_);
    ReadPages();
    // Called after ReadPages, so pages_ no longer lists the removed page and its deleted part is
    // not scanned.
    DropReferencesToPage(slot.id);
    return true;
}

// Returns one slot per CustomTag entry, in the list's order, and a slot is null when its file is
// missing, unreadable or damaged. CopyCustomTagsFrom pairs slots with entries by that order.
// listOut receives the list part, or null.
std::vector<XmlPart*> Document::CustomTagParts(XmlPart** listOut) {
    std::vector<XmlPart*> out;
    XmlPart* list = OptionalPart(docXml_->Root(), "CustomTags");
    if (listOut) *listOut = list;
    if (!list) return out;
    for (pugi::xml_node t = list->Root().first_child(); t; t = t.next_sibling()) {
        if (!Is(t, "CustomTag")) continue;
        std::string error;
        auto f = Resolve(list->Dir(), ChildText(t, "FileLoc"));
        XmlPart* part = f && package_.Has(*f) ? package_.Xml(*f, &error) : nullptr;
        out.push_back(part && !part->damaged ? part : nullptr);
    }
    return out;
}

void Document::DropReferencesToPage(uint32_t pageId) {
    // Destinations name pages by ID, so moved pages need nothing; a deleted page takes with it the
    // bookmarks, outline entries and links that lead only to it.
    pugi::xml_node root = docXml_->Root();
    std::set<std::string> goneBookmarks;
    // Bookmarks whose Dest names the page are removed and their names kept, so that Goto actions
    // naming them can be dropped too. The Bookmarks element goes only when this call emptied it.
    if (pugi::xml_node marks = Child(root, "Bookmarks")) {
        for (pugi::xml_node b = marks.first_child(); b;) {
            pugi::xml_node next = b.next_sibling();
            if (Is(b, "Bookmark") && AttrId(Child(b, "Dest"), "PageID") == pageId) {
                goneBookmarks.insert(AttrText(b, "Name"));
                marks.remove_child(b);
            }
            b = next;
        }
        if (!goneBookmarks.empty() && !Child(marks, "Bookmark")) root.remove_child(marks);
    }
    bool changed = !goneBookmarks.empty();
    if (pugi::xml_node outlines = Child(root, "Outlines")) {
        changed |= PruneOutlines(outlines, pageId, goneBookmarks);
        // Outlines goes whenever it holds no OutlineElem after pruning.
        if (!Child(outlines, "OutlineElem")) root.remove_child(outlines);
    }
    // The whole Document root is scanned, which covers actions outside the outlines.
    changed |= DropDanglingActions(root, pageId, goneBookmarks);
    if (changed) Touch(docXml_);

    // Links on the other pages, their templates and their annotations.
    std::set<std::string> parts;
    // A set is used so that a part shared by several pages or templates is scanned once.
    for (const PageSlot& p : pages_) parts.insert(p.path);
    for (const TemplateRef& t : templates_) parts.insert(t.path);
    if (XmlPart* list = AnnotationsPart(false))
        for (pugi::xml_node p = list->Root().first_child(); p; p = p.next_sibling())
            if (auto f = Resolve(list->Dir(), ChildText(p, "FileLoc"))) parts.insert(*f);
    for (const std::string& name : parts) {
        std::string error;
        // Parts that are missing, unreadable or damaged are left untouched.
        XmlPart* part = !name.empty() && package_.Has(name) ? package_.Xml(name, &error) : nullptr;
        if (part && !part->damaged && DropDanglingActions(part->Root(), pageId, goneBookmarks)) Touch(part);
    }

    // Custom tags no longer mark objects of the page.
    for (XmlPart* tags : CustomTagParts(nullptr)) {
        if (!tags) continue;
        struct Collect : pugi::xml_tree_walker {
            uint32_t page;
            std::vector<pugi::xml_node> gone;
            bool for_each(pugi::xml_node& n) override {
                if (Is(n, "ObjectRef") && AttrId(n, "PageRef") == page) gone.push_back(n);
                return true;
            }
        } walk;
        walk.page = pageId;
        tags->doc.traverse(walk);
        // References are collected during the walk and removed only afterwards, so the tree does
        // not change while it is being walked.
        for (pugi::xml_node n : walk.gone) n.parent().remove_child(n);
        if (!walk.gone.empty()) Touch(tags);
    }
}

bool Document::SwapPages(size_t a, size_t b) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (a >= pages_.size() || b >= pages_.size() || a == b) return false;
    pugi::xml_node na = pages_[a].node, nb = pages_[b].node;
    pugi::xml_node parent = na.parent();
    // Only pages under the same parent can be swapped.
    if (parent != nb.parent()) return false;
    // The comment node keeps na's old place. Example: A X B becomes M A X B, moving na before nb
    // gives M X A B, moving nb before M gives B M X A, and removing M leaves B X A.
    pugi::xml_node marker = parent.insert_child_before(pugi::node_comment, na);
    parent.insert_move_before(na, nb);
    parent.insert_move_before(nb, marker);
    parent.remove_child(marker);
    Touch(docXml_);
    ReadPages();
    return true;
}

bool Document::MovePage(size_t from, size_t to) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (from >= pages_.size() || to >= pages_.size() || from == to) return false;
    pugi::xml_node n = pages_[from].node, target = pages_[to].node;
    pugi::xml_node parent = target.parent();
    if (n.parent() != parent) return false;
    // Moving forward inserts after the target and moving back inserts before it, so the page ends
    // at index to. Example: A B C D, moved from 0 to 2, gives B C A D.
    if (to > from)
        parent.insert_move_after(n, target);
    else
        parent.insert_move_before(n, target);
    Touch(docXml_);
    ReadPages();
    return true;
}

// Returns the first CommonData reference of the asked kinds, in document order, that resolves to
// an existing, undamaged part with a Res root. It returns null otherwise, including when
// CommonData is missing.
XmlPart* Document::UsableResourcePart(bool publicRes, bool documentRes) {
    pugi::xml_node cd = DocumentChild("CommonData", false);
    for (pugi::xml_node c = cd.first_child(); c; c = c.next_sibling()) {
        if (!(documentRes && Is(c, "DocumentRes")) && !(publicRes && Is(c, "PublicRes"))) continue;
        auto p = Resolve(docXml_->Dir(), Text(c));
        if (!p || !package_.Has(*p)) continue;
        std::string error;
        XmlPart* part = package_.Xml(*p, &error);
        // A damaged part would lose what could not be read if it were rewritten; leave it as it is.
        if (part && !part->damaged && Is(part->Root(), "Res")) return part;
    }
    return nullptr;
}

// Reuses a document resource part, or a public one when publicToo is set. Otherwise it creates
// DocumentRes*.xml with BaseLoc "Res", references it from CommonData and records it in res_.parts.
XmlPart* Document::ResourcePart(bool publicToo) {
    if (XmlPart* part = UsableResourcePart(publicToo, true)) return part;
    pugi::xml_node cd = DocumentChild("CommonData", true);
    std::string dir = docXml_->Dir();
    std::string path = package_.UniqueName((dir.empty() ? "" : dir + "/") + "DocumentRes", ".xml");
    XmlPart* part =
        package_.NewXml(path, std::string("<ofd:Res xmlns:ofd=\"") + kOfdNamespace + "\" BaseLoc=\"Res\"/>");
    // After the other resource references, before templates, as the schema orders CommonData.
    int mine = OrderOf(kCommonDataOrder, "DocumentRes");
    pugi::xml_node before;
    // The new reference goes before the first element ranked after DocumentRes, that is
    // TemplatePage, DefaultCS or any unlisted element, and is appended when there is none.
    for (pugi::xml_node c = cd.first_child(); c && !before; c = c.next_sibling())
        if (c.type() == pugi::node_element && OrderOf(kCommonDataOrder, LocalName(c)) > mine) before = c;
    SetText(AddChild(cd, "DocumentRes", before), RelativeToDoc(dir, path));
    Touch(docXml_);
    res_.parts.insert(path);
    return part;
}

uint32_t Document::EnsureFont(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    // A font already read with the same name is reused.
    for (const auto& [id, f] : res_.fonts)
        if (f.name == name) return id;
    XmlPart* part = ResourcePart(true);
    pugi::xml_node fonts = OrderedChild(part->Root(), kResOrder, "Fonts", true);
    uint32_t id = NewId();
    // The font has no file, only its names. It is cached in res_.fonts so that the next call with
    // this name returns it.
    pugi::xml_node f = AddChild(fonts, "Font");
    SetAttr(f, "ID", std::to_string(id));
    SetAttr(f, "FontName", name);
    SetAttr(f, "FamilyName", name);
    Touch(part);
    FontRes fr;
    fr.id = id;
    fr.name = fr.family = name;
    res_.fonts.emplace(id, fr);
    return id;
}

uint32_t Document::AddMedia(const std::string& type, const std::string& format, const std::string& extension,
                            Bytes data, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    // Empty data and data over the entry limit are refused with 0 and *error set.
    if (data.empty() || data.size() > package_.limits().maxEntrySize) {
        *error = data.empty() ? "Media data is empty" : "Media data is larger than the entry size limit";
        return 0;
    }
    XmlPart* part = ResourcePart(false);
    uint32_t id = NewId();
    std::string base = ResourceBase(*part);
    std::string prefix = base.empty() ? "" : base + "/";
    // The file is stored under the part's BaseLoc, named from the lower-cased type and the ID.
    // Example: type "Image", ID 12 and extension ".png" ask for prefix + "image_12" with ".png".
    std::string path = package_.UniqueName(prefix + ToLowerAscii(type) + "_" + std::to_string(id), extension);
    package_.Put(path, std::move(data));
    pugi::xml_node media = OrderedChild(part->Root(), kResOrder, "MultiMedias", true);
    pugi::xml_node m = AddChild(media, "MultiMedia");
    SetAttr(m, "ID", std::to_string(id));
    SetAttr(m, "Type", type);
    if (!format.empty()) SetAttr(m, "Format", format);
    // MediaFile is written without the BaseLoc prefix, while res_.media keeps the full package
    // path.
    SetChildText(m, "MediaFile", path.substr(prefix.size()));
    Touch(part);
    MediaRes mr;
    mr.id = id;
    mr.type = type;
    mr.format = format;
    mr.file = path;
    res_.media.emplace(id, mr);
    return id;
}

// Adds offset to the numeric value of each ID attribute on n and every descendant element,
// ignoring any namespace prefix. The sum is formed in 64 bits, and AppendPagesFrom's bound keeps
// it below 0xFFFFFFF0. Values that do not parse as IDs, and all element text, stay as they are.
void Document::RemapIds(pugi::xml_node n, uint32_t offset) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name(a.name());
        size_t colon = name.find(':');
        if (colon != std::string_view::npos) name = name.substr(colon + 1);
        if (!IsIdAttribute(name)) continue;
        if (auto v = ParseId(a.value()))
            a.set_value(std::to_string(static_cast<uint64_t>(*v) + offset).c_str());
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) RemapIds(c, offset);
}

// Copies a source part to a new part named from stem with ".xml", moves its IDs by offset and
// returns the new path. The result is empty when the source part cannot be read, and *error is
// then set by Xml.
std::string Document::CopyPartFrom(Document& src, const std::string& srcPath, const std::string& stem,
                                   uint32_t offset, std::string* error) {
    XmlPart* from = src.package_.Xml(srcPath, error);
    if (!from) return {};
    std::string path = package_.UniqueName(stem, ".xml");
    // The placeholder content is reset before the copy, so only the source's nodes remain.
    XmlPart* to = package_.NewXml(path, "<x/>");
    to->doc.reset();
    // Every top-level node is copied, not only the root element.
    for (pugi::xml_node c = from->doc.first_child(); c; c = c.next_sibling()) to->doc.append_copy(c);
    RemapIds(to->Root(), offset);
    return path;
}

bool Document::CopyResourcesFrom(Document& src, const std::vector<size_t>& pages, uint32_t offset,
                                 std::string* error) {
    // The pages' own resource parts come with the document's: the copied pages lose their PageRes.
    for (size_t i : pages) {
        const std::string& path = src.pages_[i].path;
        XmlPart* p = path.empty() ? nullptr : src.package_.Xml(path, error);
        if (!p) return false;
        // Reading the PageRes files adds them to src's resource set, which changes src, so their
        // resources are copied below along with the document-wide ones.
        for (pugi::xml_node r = p->Root().first_child(); r; r = r.next_sibling())
            if (Is(r, "PageRes")) src.ReadResourceFile(Text(r), p->Dir());
    }
    std::string dir = docXml_->Dir();
    std::string prefix = dir.empty() ? "" : dir + "/";
    std::string tag = std::to_string(offset);
    pugi::xml_node cd = DocumentChild("CommonData", true);
    std::set<std::string> publicParts;
    // Source parts referenced as PublicRes are recorded here; every other part in src.res_.parts
    // is treated as a document resource part.
    for (pugi::xml_node c = Child(src.docXml_->Root(), "CommonData").first_child(); c; c = c.next_sibling())
        if (Is(c, "PublicRes"))
            if (auto p = src.Resolve(src.docXml_->Dir(), Text(c))) publicParts.insert(*p);

    // The names are copied out first because, when src is this document, ReadResourceFile and the
    // erase at the end of each pass change the very set being read.
    std::vector<std::string> srcRes(src.res_.parts.begin(), src.res_.parts.end());
    for (const std::string& rp : srcRes) {
        XmlPart* from = src.package_.Xml(rp, error);
        if (!from) return false;
        // The copy is remapped in a scratch document, so the source part stays unchanged.
        pugi::xml_document copy;
        for (pugi::xml_node c = from->doc.first_child(); c; c = c.next_sibling()) copy.append_copy(c);
        pugi::xml_node res = copy.document_element();
        RemapIds(res, offset);
        // One set of public resources and one of document resources: some readers open only the first
        // reference of each kind, so the copies join ours when we have a part of that kind.
        bool isPublic = publicParts.count(rp) != 0;
        const char* kind = isPublic ? "PublicRes" : "DocumentRes";
        // Copies merge into our first usable part of the same kind. Only when there is none is a
        // Res_<offset>*.xml part made and referenced in CommonData order.
        XmlPart* part = UsableResourcePart(isPublic, !isPublic);
        std::string path;
        if (!part) {
            path = package_.UniqueName(prefix + "Res_" + tag, ".xml");
            part = package_.NewXml(
                path, std::string("<ofd:Res xmlns:ofd=\"") + kOfdNamespace + "\" BaseLoc=\"Res\"/>");
            int order = OrderOf(kCommonDataOrder, kind);
            pugi::xml_node before;
            for (pugi::xml_node c = cd.first_child(); c && !before; c = c.next_sibling())
                if (c.type() == pugi::node_element && OrderOf(kCommonDataOrder, LocalName(c)) > order)
                    before = c;
            SetText(AddChild(cd, kind, before), RelativeToDoc(dir, path));
        }
        // path is taken from the part's name so that both branches reread the right part below.
        path = part->name;
        // Files go beside the part's other files, named relative to its BaseLoc as producers write them
        // (some readers cannot follow absolute locations).
        std::string base = ResourceBase(*part);
        std::string basePrefix = base.empty() ? "" : base + "/";
        std::string partPrefix = PrefixOf(part->Root());
        for (pugi::xml_node group = res.first_child(); group; group = group.next_sibling()) {
            if (group.type() != pugi::node_element) continue;
            std::string groupName(LocalName(group));
            pugi::xml_node into;
            for (pugi::xml_node r = group.first_child(); r; r = r.next_sibling()) {
                if (r.type() != pugi::node_element) continue;
                // The target group is created, in kResOrder position, when the first element is
                // copied, so a group with no elements adds nothing.
                if (!into) into = OrderedChild(part->Root(), kResOrder, groupName.c_str(), true);
                pugi::xml_node added = into.append_copy(r);
                Reprefix(added, partPrefix);
                pugi::xml_node fileNode = Is(added, "Font")         ? Child(added, "FontFile")
                                          : Is(added, "MultiMedia") ? Child(added, "MediaFile")
                                                                    : pugi::xml_node();
                if (!fileNode) continue;
                // Subtracting the offset from the remapped ID recovers the source resource's key.
                // Example: offset 101 and ID 104 look up source resource 3.
                auto srcId = ParseId(AttrText(added, "ID"));
                std::string srcFile;
                if (srcId && *srcId >= offset) {
                    uint32_t orig = *srcId - offset;
                    if (auto f = src.res_.fonts.find(orig); Is(added, "Font") && f != src.res_.fonts.end())
                        srcFile = f->second.file;
                    if (auto m = src.res_.media.find(orig);
                        Is(added, "MultiMedia") && m != src.res_.media.end())
                        srcFile = m->second.file;
                }
                Bytes data;
                std::string readError;
                // A resource whose file cannot be found or read stays in the part, and a warning
                // is given.
                if (srcFile.empty() || !src.package_.Read(srcFile, data, &readError)) {
                    package_.Warn("Resource file of " + std::string(LocalName(added)) +
                                  " could not be copied");
                    continue;
                }
                // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole path
                // becomes the name.
                std::string name = srcFile.substr(srcFile.rfind('/') + 1);
                size_t dot = name.rfind('.');
                // Example: offset 101 and the source file ".../font_3.ttf" give basePrefix +
                // "101_font_3.ttf", and FontFile then reads "101_font_3.ttf".
                std::string dest = package_.UniqueName(basePrefix + tag + "_" + name.substr(0, dot),
                                                       dot == std::string::npos ? "" : name.substr(dot));
                package_.Put(dest, std::move(data));
                SetText(fileNode, dest.substr(basePrefix.size()));
            }
        }
        Touch(part);
        // Read again so that the resources just added are known (those read before stay as they are).
        res_.parts.erase(path);
        // The reference relative to the document and the document directory let ReadResourceFile
        // resolve the part the way a CommonData reference would be resolved.
        ReadResourceFile(RelativeToDoc(dir, path), dir);
    }
    return true;
}

bool Document::AppendPagesFrom(Document& src, const std::vector<size_t>& pages, std::string* error) {
    // Uses value-initialised CopyOptions.
    return AppendPagesFrom(src, pages, CopyOptions(), error);
}

// Appends copies of the listed source pages with their templates, resources and annotations, and,
// as options ask, navigation, attachments and custom tags. Every copied ID is moved above this
// document's IDs.
bool Document::AppendPagesFrom(Document& src, const std::vector<size_t>& pages, const CopyOptions& options,
                               std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    // A page asked for twice needs two sets of IDs: copy in runs without repeats. The attachments and
    // the navigation come once, with the first run.
    std::set<size_t> seen;
    for (size_t k = 0; k < pages.size(); ++k) {
        // Example: pages [2, 5, 2, 7] split at the second 2 into [2, 5] with the given options and
        // [2, 7] with attachments and navigation off. The tail may split again, and each run gets
        // its own offset.
        if (seen.insert(pages[k]).second) continue;
        std::vector<size_t> head(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(k));
        std::vector<size_t> rest(pages.begin() + static_cast<std::ptrdiff_t>(k), pages.end());
        CopyOptions later = options;
        later.attachments = later.navigation = false;
        return AppendPagesFrom(src, head, options, error) && AppendPagesFrom(src, rest, later, error);
    }
    // The source's mutex is locked too, unless both documents share one package, whose mutex is
    // already held.
    std::unique_lock<std::recursive_mutex> srcLock(src.package_.Mutex(), std::defer_lock);
    if (&src.package_ != &package_) srcLock.lock();
    // All indices are checked before any ID is reserved.
    for (size_t i : pages)
        if (i >= src.pages_.size()) {
            *error = "Page index(" + std::to_string(i) + ") is out of range";
            return false;
        }
    ScanMaxId();
    src.ScanMaxId();
    // Every ID of the copied parts moves above ours, so nothing collides and references stay consistent.
    // The source's lowest ID may be 0 (not valid, but real files use it): it lands just above our highest.
    uint32_t offset = maxUnitId_ + 1;
    // The test is computed in 64 bits so that it cannot wrap itself.
    if (static_cast<uint64_t>(offset) + src.maxUnitId_ + 1 > 0xFFFFFFF0u) {
        *error = "Document identifiers would overflow";
        return false;
    }
    maxUnitId_ = offset + src.maxUnitId_;
    std::string dir = docXml_->Dir();
    std::string prefix = dir.empty() ? "" : dir + "/";
    pugi::xml_node cd = DocumentChild("CommonData", true);

    if (!CopyResourcesFrom(src, pages, offset, error)) return false;

    // Templates used by the copied pages.
    std::set<uint32_t> usedTemplates;
    // Only templates named by a Template child of a copied page's root are copied.
    for (size_t i : pages) {
        XmlPart* p = src.pages_[i].path.empty() ? nullptr : src.package_.Xml(src.pages_[i].path, error);
        if (!p) return false;
        for (pugi::xml_node t = p->Root().first_child(); t; t = t.next_sibling())
            if (Is(t, "Template"))
                if (auto id = AttrId(t, "TemplateID")) usedTemplates.insert(*id);
    }
    for (const TemplateRef& t : src.templates_) {
        if (!usedTemplates.count(t.id) || t.path.empty()) continue;
        std::string path = CopyPartFrom(
            src, t.path, prefix + "Tpls/Tpl_" + std::to_string(t.id + offset) + "/Content", offset, error);
        if (path.empty()) return false;
        // The TemplatePage is appended to CommonData, and templates_ records the copy so that
        // later reference scans include it.
        pugi::xml_node tp = AddChild(cd, "TemplatePage");
        SetAttr(tp, "ID", std::to_string(t.id + offset));
        if (!t.name.empty()) SetAttr(tp, "Name", t.name);
        SetAttr(tp, "ZOrder", t.zorder);
        SetAttr(tp, "BaseLoc", RelativeToDoc(dir, path));
        templates_.push_back({t.id + offset, t.name, t.zorder, path});
    }

    // Pages, each with its own box written out, and their annotations.
    pugi::xml_node pagesNode = DocumentChild("Pages", true);
    for (size_t i : pages) {
        const PageSlot& s = src.pages_[i];
        Box box;
        // The box is read before copying, but it is written out only when the page has no Area of
        // its own.
        if (!src.PageBox(i, box, error)) return false;
        std::string path = CopyPartFrom(
            src, s.path, prefix + "Pages/Page_" + std::to_string(s.id + offset) + "/Content", offset, error);
        if (path.empty()) return false;
        XmlPart* part = package_.Xml(path, error);
        pugi::xml_node root = part->Root();
        for (pugi::xml_node r = root.first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (Is(r, "PageRes")) root.remove_child(r);  // copied with the document's resources above
            r = next;
        }
        // A page without its own area used the source document's; it keeps that size here.
        if (!Child(root, "Area"))
            SetChildText(AddChild(root, "Area", root.first_child()), "PhysicalBox", FormatBox(box));
        // Page entries are appended after the existing pages, in the order asked for.
        pugi::xml_node n = AddChild(pagesNode, "Page");
        SetAttr(n, "ID", std::to_string(s.id + offset));
        SetAttr(n, "BaseLoc", RelativeToDoc(dir, path));

        // This is the source page's annotation part, or empty when the page has none; its copy's
        // IDs move like the page's.
        std::string annots = src.AnnotationPartFor(s.id, false);
        if (!annots.empty()) {
            std::string ap = CopyPartFrom(
                src, annots, prefix + "Annots/Page_" + std::to_string(s.id + offset) + "/Annotation", offset,
                error);
            XmlPart* list = AnnotationsPart(true);
            if (!ap.empty() && list) {
                pugi::xml_node entry = AddChild(list->Root(), "Page");
                SetAttr(entry, "PageID", std::to_string(s.id + offset));
                SetChildText(entry, "FileLoc", RelativeToDoc(list->Dir(), ap));
                Touch(list);
            }
            // A failed annotation copy does not fail the append: the page stays without
            // annotations, and any message left in *error is cleared.
            error->clear();
        }
    }
    if (options.navigation) CopyNavigationFrom(src, pages, offset);
    if (options.attachments) CopyAttachmentsFrom(src, offset);
    if (options.customTags) {
        std::set<uint32_t> taken;
        // Custom tags are filtered by the source page IDs, taken before the offset.
        for (size_t i : pages) taken.insert(src.pages_[i].id);
        CopyCustomTagsFrom(src, taken, offset);
    }
    Touch(docXml_);
    // ReadPages makes the appended pages visible in pages_.
    ReadPages();
    return true;
}

void Document::CopyNavigationFrom(Document& src, const std::vector<size_t>& pages, uint32_t offset) {
    // The source's outline entries and bookmarks follow the copied pages (IDs moved like the pages');
    // those that lead only to pages left behind go, as if those pages had been deleted.
    pugi::xml_node srcRoot = src.docXml_->Root();
    pugi::xml_node srcOutlines = Child(srcRoot, "Outlines"), srcMarks = Child(srcRoot, "Bookmarks");
    // Nothing is done when the source has neither outline entries nor bookmarks.
    if (!Child(srcOutlines, "OutlineElem") && !Child(srcMarks, "Bookmark")) return;
    std::string prefix = PrefixOf(docXml_->Root());
    std::set<std::string> names;
    // These are the bookmark names already used here. The loop below adds each copied name as
    // well, so within the source only the first bookmark of a name is copied.
    if (pugi::xml_node marks = DocumentChild("Bookmarks", false))
        for (pugi::xml_node b = marks.first_child(); b; b = b.next_sibling())
            names.insert(AttrText(b, "Name"));
    for (pugi::xml_node b = srcMarks.first_child(); b; b = b.next_sibling()) {
        // A name taken here keeps ours: two bookmarks of one name would make "Goto" ambiguous.
        if (!Is(b, "Bookmark") || !names.insert(AttrText(b, "Name")).second) continue;
        pugi::xml_node copy = DocumentChild("Bookmarks", true).append_copy(b);
        Reprefix(copy, prefix);
        RemapIds(copy, offset);
    }
    // Outline entries are appended after ours, renamed into our prefix, with their IDs moved.
    for (pugi::xml_node o = srcOutlines.first_child(); o; o = o.next_sibling()) {
        if (!Is(o, "OutlineElem")) continue;
        pugi::xml_node copy = DocumentChild("Outlines", true).append_copy(o);
        Reprefix(copy, prefix);
        RemapIds(copy, offset);
    }
    std::set<size_t> taken(pages.begin(), pages.end());
    // Each source page not taken is treated as deleted under its shifted ID. This prunes copied
    // bookmarks, outline entries and actions that lead only to pages left behind.
    for (size_t i = 0; i < src.pages_.size(); ++i)
        if (!taken.count(i)) DropReferencesToPage(src.pages_[i].id + offset);
    Touch(docXml_);
}

void Document::CopyAttachmentsFrom(Document& src, uint32_t offset) {
    XmlPart* from = src.AttachmentsPart(false);
    // Every source attachment is copied, whether or not a copied page uses it, and nothing happens
    // when the source has none.
    if (!from || !Child(from->Root(), "Attachment")) return;
    XmlPart* part = AttachmentsPart(true);
    if (!part) return;
    std::set<std::string> names;
    for (pugi::xml_node a = part->Root().first_child(); a; a = a.next_sibling())
        if (Is(a, "Attachment")) names.insert(AttrText(a, "Name"));
    std::string dir = part->Dir();
    std::string prefix = PrefixOf(part->Root());
    for (pugi::xml_node a = from->Root().first_child(); a; a = a.next_sibling()) {
        if (!Is(a, "Attachment")) continue;
        std::string name = AttrText(a, "Name");
        Bytes data;
        std::string error;
        auto file = Resolve(from->Dir(), ChildText(a, "FileLoc"));
        // An attachment whose file cannot be read is skipped with a warning, and no entry is made
        // for it.
        if (!file || !src.package_.Read(*file, data, &error)) {
            package_.Warn("Attachment(" + name + ") could not be copied" +
                          (error.empty() ? "" : ": " + error));
            continue;
        }
        pugi::xml_node copy = part->Root().append_copy(a);
        Reprefix(copy, prefix);
        RemapIds(copy, offset);  // links to it (GotoA) moved by the same offset
        // A name already in use gets a numbered form. Example: when "a.txt" is present, the copy
        // becomes "a (2).txt".
        std::string unique = FreeName(name, names);
        names.insert(unique);
        if (unique != name) SetAttr(copy, "Name", unique);
        // The declared size is often wrong or 0 in the source; the copy states the size of its data.
        SetAttr(copy, "Size", FormatNumber(static_cast<double>(data.size()) / 1024.0));
        // The stored file name comes from the source file's last path segment, sanitized, and is
        // made unique in our attachment directory.
        std::string base = SafeFileName(file->substr(file->rfind('/') + 1));
        size_t dot = base.rfind('.');
        std::string path = package_.UniqueName((dir.empty() ? "" : dir + "/") + base.substr(0, dot),
                                               dot == std::string::npos ? "" : base.substr(dot));
        package_.Put(path, std::move(data));
        // FileLoc is written relative to the list's directory.
        SetChildText(copy, "FileLoc", dir.empty() ? path : path.substr(dir.size() + 1));
    }
    Touch(part);
}

// Copies the source's custom tag list and tag files, keeping only ObjectRefs on the pages in
// srcPages and moving them by offset. Our list is created when missing.
void Document::CopyCustomTagsFrom(Document& src, const std::set<uint32_t>& srcPages, uint32_t offset) {
    XmlPart* fromList = nullptr;
    std::vector<XmlPart*> fromParts = src.CustomTagParts(&fromList);
    if (!fromList) return;
    XmlPart* list = nullptr;
    CustomTagParts(&list);
    std::string docDir = docXml_->Dir();
    std::string prefix = docDir.empty() ? "" : docDir + "/";
    if (!list) {
        std::string path = package_.UniqueName(prefix + "Tags/CustomTags", ".xml");
        list = package_.NewXml(path, std::string("<ofd:CustomTags xmlns:ofd=\"") + kOfdNamespace + "\"/>");
        SetText(DocumentChild("CustomTags", true), RelativeToDoc(docDir, path));
    }
    std::string listPrefix = PrefixOf(list->Root());
    size_t k = 0;
    for (pugi::xml_node t = fromList->Root().first_child(); t; t = t.next_sibling()) {
        if (!Is(t, "CustomTag")) continue;
        // k advances for each CustomTag entry, even when its part is null, keeping pace with
        // CustomTagParts, which gives one slot per entry.
        XmlPart* tags = fromParts[k++];
        if (!tags) continue;
        std::string error;
        // Example: offset 101 asks for "Tag_101" with ".xml" in the list's directory for every tag
        // file of this copy.
        std::string path = package_.UniqueName(
            list->Dir() + (list->Dir().empty() ? "" : "/") + "Tag_" + std::to_string(offset), ".xml");
        XmlPart* to = package_.NewXml(path, "<x/>");
        to->doc.reset();
        for (pugi::xml_node c = tags->doc.first_child(); c; c = c.next_sibling()) to->doc.append_copy(c);
        // Marks of objects on pages not taken go; the others follow their page and object IDs.
        struct Collect : pugi::xml_tree_walker {
            std::vector<pugi::xml_node> refs;
            bool for_each(pugi::xml_node& n) override {
                if (Is(n, "ObjectRef")) refs.push_back(n);
                return true;
            }
        } walk;
        // References are collected first and edited or removed after the walk, so the tree does
        // not change while it is being walked.
        to->doc.traverse(walk);
        for (pugi::xml_node r : walk.refs) {
            auto page = AttrId(r, "PageRef");
            auto object = ParseId(Text(r));
            // A reference is dropped when its PageRef is missing or names a page not copied, or
            // when its text is not an object ID. Example: PageRef 4, with 4 in srcPages, and text
            // 9 at offset 101 become PageRef 105 and text 110.
            if (!page || !srcPages.count(*page) || !object) {
                r.parent().remove_child(r);
                continue;
            }
            SetAttr(r, "PageRef", std::to_string(static_cast<uint64_t>(*page) + offset));
            SetText(r, std::to_string(static_cast<uint64_t>(*object) + offset));
        }
        // The entry is copied from the source list and moved into our prefix; its SchemaLoc and
        // FileLoc are rewritten below.
        pugi::xml_node entry = list->Root().append_copy(t);
        Reprefix(entry, listPrefix);
        std::string schema = ChildText(t, "SchemaLoc");
        if (!schema.empty()) {
            // The schema file travels too, when the source has it.
            Bytes data;
            auto f = src.Resolve(fromList->Dir(), schema);
            // When the schema file cannot be read, SchemaLoc keeps the copied text.
            if (f && src.package_.Read(*f, data, &error)) {
                std::string base = f->substr(f->rfind('/') + 1);
                size_t dot = base.rfind('.');
                std::string dest =
                    package_.UniqueName(list->Dir() + (list->Dir().empty() ? "" : "/") + base.substr(0, dot),
                                        dot == std::string::npos ? "" : base.substr(dot));
                package_.Put(dest, std::move(data));
                SetChildText(entry, "SchemaLoc",
                             list->Dir().empty() ? dest : dest.substr(list->Dir().size() + 1));
            }
        }
        // FileLoc points at the new tag file, relative to the list's directory, and the list is
        // marked on every pass so the added entry is written.
        SetChildText(entry, "FileLoc", list->Dir().empty() ? path : path.substr(list->Dir().size() + 1));
        Touch(list);
    }
}

}  // namespace ofd
