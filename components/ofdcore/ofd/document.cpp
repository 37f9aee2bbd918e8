// Reading a document: Document.xml, resources, pages and their content, navigation and annotations.
#include <algorithm>
#include <cmath>

#include "ofd/model.h"
#include "ofd/xml.h"

namespace ofd {

// The standard DocInfo children, in the order AllMetadata lists them; Metadata reads these as
// child text, except Keywords, which it joins from Keyword elements.
const char* const kMetadataKeys[12] = {"DocID",    "Title",        "Author",  "Subject",
                                       "Abstract", "CreationDate", "ModDate", "DocUsage",
                                       "Cover",    "Keywords",     "Creator", "CreatorVersion"};

namespace {

// Exact, case-sensitive comparison against each of the twelve keys.
bool IsMetadataKey(const std::string& key) {
    for (const char* k : kMetadataKeys)
        if (key == k) return true;
    return false;
}

double Clamp255(double v) { return std::max(0.0, std::min(255.0, v)); }

// An absent node gives a Color with present false, which lets ApplyDrawParam fill it later. Value
// takes at most 8 numbers within limit, Index is capped at 2^30 so the int cast stays in range,
// and shading keeps only the local name of the first child element.
Color ReadColor(pugi::xml_node n, double limit) {
    Color c;
    if (!n) return c;
    c.present = true;
    if (auto v = ParseNumbers(AttrView(Attr(n, "Value")), 8, limit)) c.value = *v;
    if (auto idx = AttrId(n, "Index")) c.index = static_cast<int>(std::min<uint32_t>(*idx, 1u << 30));
    if (auto cs = AttrId(n, "ColorSpace")) c.colorSpace = *cs;
    if (auto a = AttrNumber(n, "Alpha")) c.alpha = static_cast<int>(Clamp255(*a));
    for (pugi::xml_node ch = n.first_child(); ch; ch = ch.next_sibling())
        if (ch.type() == pugi::node_element) {
            c.shading = std::string(LocalName(ch));
            break;
        }
    return c;
}

// An absent node leaves every default; a missing Type keeps the default type, and missing numbers
// read as 0.
Dest ReadDest(pugi::xml_node n) {
    Dest d;
    if (!n) return d;
    std::string type = AttrText(n, "Type");
    if (!type.empty()) d.type = type;
    d.pageId = AttrId(n, "PageID").value_or(0);
    d.left = AttrNumber(n, "Left").value_or(0);
    d.top = AttrNumber(n, "Top").value_or(0);
    d.right = AttrNumber(n, "Right").value_or(0);
    d.bottom = AttrNumber(n, "Bottom").value_or(0);
    d.zoom = AttrNumber(n, "Zoom").value_or(0);
    return d;
}

// One Action per Action element that names a kind; an Action holding only a Region, or nothing, is
// dropped when act.kind stays empty.
std::vector<Action> ReadActions(pugi::xml_node actions) {
    std::vector<Action> out;
    for (pugi::xml_node a = actions.first_child(); a; a = a.next_sibling()) {
        if (!Is(a, "Action")) continue;
        Action act;
        std::string ev = AttrText(a, "Event");
        if (!ev.empty()) act.event = ev;
        if (pugi::xml_node region = Child(a, "Region")) {
            // Regions are areas of path data; the bounding box is what a host needs to hit-test.
            Box b;
            // The region box is the union of each area's bounds: areas (0,0,10,10) and (5,5,10,10)
            // give x1=0, y1=0, x2=15, y2=15, so the box is (0,0,15,15). Areas with no points are
            // skipped.
            bool any = false;
            for (pugi::xml_node area = region.first_child(); area; area = area.next_sibling()) {
                // Each area's path is limited to 10000 commands and coordinates within 1e7.
                auto cmds = ParsePathData(ChildText(area, "AbbreviatedData"), 10000, 1e7);
                if (auto pb = PathBounds(cmds)) {
                    if (!any)
                        b = *pb;
                    else {
                        double x1 = std::min(b.x, pb->x), y1 = std::min(b.y, pb->y);
                        double x2 = std::max(b.x + b.w, pb->x + pb->w),
                               y2 = std::max(b.y + b.h, pb->y + pb->h);
                        b = {x1, y1, x2 - x1, y2 - y1};
                    }
                    any = true;
                }
            }
            if (any) act.region = b;
        }
        // Only the first element child other than Region sets the kind; the loop breaks after it,
        // so later elements of the same Action are ignored.
        for (pugi::xml_node k = a.first_child(); k; k = k.next_sibling()) {
            if (k.type() != pugi::node_element || Is(k, "Region")) continue;
            std::string kind(LocalName(k));
            act.kind = kind;
            if (kind == "Goto") {
                if (pugi::xml_node dest = Child(k, "Dest")) {
                    act.hasDest = true;
                    act.dest = ReadDest(dest);
                }
                if (pugi::xml_node bm = Child(k, "Bookmark")) act.bookmark = AttrText(bm, "Name");
            } else if (kind == "URI") {
                act.uri = AttrText(k, "URI");
                act.base = AttrText(k, "Base");
            } else if (kind == "GotoA") {
                act.attachId = AttrId(k, "AttachID").value_or(0);
                // NewWindow defaults to true when the attribute is absent.
                act.newWindow = AttrBool(k, "NewWindow", true);
            } else if (kind == "Sound") {
                act.resourceId = AttrId(k, "ResourceID").value_or(0);
                // Volume is clamped to 0..100 before the int cast, and is 100 when absent.
                act.volume =
                    static_cast<int>(std::max(0.0, std::min(100.0, AttrNumber(k, "Volume").value_or(100))));
                act.repeat = AttrBool(k, "Repeat", false);
                act.synchronous = AttrBool(k, "Synchronous", false);
            } else if (kind == "Movie") {
                act.resourceId = AttrId(k, "ResourceID").value_or(0);
                std::string op = AttrText(k, "Operator");
                if (!op.empty()) act.op = op;
            }
            break;
        }
        if (!act.kind.empty()) out.push_back(std::move(act));
    }
    return out;
}

// Starting at depth 0, items down to depth maxDepth are read; a call at maxDepth + 1 returns at
// once, so the deepest items read keep empty children.
void ReadOutline(pugi::xml_node parent, std::vector<OutlineItem>& out, int depth, int maxDepth) {
    if (depth > maxDepth) return;
    for (pugi::xml_node e = parent.first_child(); e; e = e.next_sibling()) {
        if (!Is(e, "OutlineElem")) continue;
        OutlineItem item;
        item.title = AttrText(e, "Title");
        // Count is clamped to ±1e6 so the int cast stays in range; absent reads as 0.
        item.count = static_cast<int>(std::max(-1e6, std::min(1e6, AttrNumber(e, "Count").value_or(0))));
        item.expanded = AttrBool(e, "Expanded", true);
        item.actions = ReadActions(Child(e, "Actions"));
        ReadOutline(e, item.children, depth + 1, maxDepth);
        out.push_back(std::move(item));
    }
}

// Text and CDATA pieces are appended in order, ObjectRef children become (page, object) pairs when
// both the PageRef and the id parse, and other elements recurse as children until depth reaches
// maxDepth, after which only their text and references at this level remain.
void ReadTagNode(pugi::xml_node n, TagNode& out, int depth, int maxDepth) {
    out.name = std::string(LocalName(n));
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out.text += c.value();
            continue;
        }
        if (c.type() != pugi::node_element) continue;
        if (Is(c, "ObjectRef")) {
            auto page = AttrId(c, "PageRef");
            auto id = ParseId(Text(c));
            if (page && id) out.objectRefs.emplace_back(*page, *id);
            continue;
        }
        if (depth >= maxDepth) continue;
        TagNode child;
        ReadTagNode(c, child, depth + 1, maxDepth);
        out.children.push_back(std::move(child));
    }
    // Trimmed once after every piece is joined, so whitespace between pieces stays and only the
    // ends are cut.
    out.text = std::string(Trim(out.text));
}

// Bytes of 0x80 and above count as name characters, so prefixes in UTF-8 are accepted.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// End of the first end tag of an Area element ("</Area>", "</ofd:Area >"), or npos.
size_t EndOfFirstAreaTag(std::string_view text) {
    // Each "Area" is checked: it must be followed by optional whitespace and '>', and preceded by
    // "</" with an optional "prefix:" between. "</ofd:PageArea>" is rejected because the byte
    // before "Area" is 'e', not ':' or '/'; "</ofd:Area >" returns the index just past '>'.
    for (size_t at = text.find("Area"); at != std::string_view::npos; at = text.find("Area", at + 1)) {
        size_t after = at + 4;
        while (after < text.size() &&
               (text[after] == ' ' || text[after] == '\t' || text[after] == '\r' || text[after] == '\n'))
            ++after;
        if (after >= text.size() || text[after] != '>') continue;
        size_t start = at;
        if (start > 0 && text[start - 1] == ':') {
            --start;
            while (start > 0 && IsNameChar(text[start - 1])) --start;
        }
        if (start >= 2 && text[start - 1] == '/' && text[start - 2] == '<') return after + 1;
    }
    return std::string_view::npos;
}

// Searches every depth below n, not only direct children.
bool HasAreaBelow(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (Is(c, "Area") || HasAreaBelow(c)) return true;
    return false;
}

// Found: the box came from the head; None: the part has no Area, so the document area applies;
// Unknown: the caller must look further.
enum class HeadArea { Found, None, Unknown };

// The page's own box from the head of its part, without building the tree of its content: the head up to
// the first Area end tag is parsed alone. The answer is taken only when it is certainly the one the whole
// part gives: the head parses cleanly up to the cut, and the root's first Area is closed inside it (a later
// sibling started, or it is the element that the cut closes). Anything else is Unknown and the caller
// parses the whole part.
HeadArea AreaFromHead(const Bytes& head, bool whole, double limit, std::optional<Box>& own) {
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    size_t cut = EndOfFirstAreaTag(text);
    // With no Area end tag, the head can only answer when it is the whole part and "Area" appears
    // nowhere in it; otherwise a later or malformed Area could still exist.
    if (cut == std::string_view::npos) {
        if (!whole || text.find("Area") != std::string_view::npos) return HeadArea::Unknown;
        // No Area at all: the document's area applies, once the part is known to have a root element.
        size_t root = text.find('<');
        while (root != std::string_view::npos && root + 1 < text.size() &&
               (text[root + 1] == '?' || text[root + 1] == '!'))
            root = text.find('<', root + 1);
        if (root == std::string_view::npos) return HeadArea::Unknown;
        cut = text.find('>', root);
        if (cut == std::string_view::npos) return HeadArea::Unknown;
        ++cut;
    }
    pugi::xml_document doc;
    // Only the first `cut` bytes are parsed, so a large part's content is never built into a tree
    // here.
    pugi::xml_parse_result r = doc.load_buffer(head.data(), cut, XmlParseFlags());
    // Elements left open by the cut end the parse with a mismatch at the last byte; any other fault may come
    // from the cut too (a comment cut in two), so the whole part decides.
    bool cutShort =
        r.status == pugi::status_end_element_mismatch && r.offset + 1 >= static_cast<ptrdiff_t>(cut);
    if (r.status != pugi::status_ok && !cutShort) return HeadArea::Unknown;
    pugi::xml_node root = doc.document_element();
    if (!root) return HeadArea::Unknown;
    pugi::xml_node area = Child(root, "Area");
    // When the root has no Area child, None is only safe if "Area" occurs nowhere in the head; any
    // occurrence might be an Area the parse did not reach.
    if (!area) return text.find("Area") == std::string_view::npos ? HeadArea::None : HeadArea::Unknown;
    bool closed = false;
    // An element sibling after the first Area proves it closed before the cut. Without one, the
    // cut may have closed an Area nested inside it, leaving the outer one truncated; a nested Area
    // therefore means Unknown.
    for (pugi::xml_node n = area.next_sibling(); n && !closed; n = n.next_sibling())
        closed = n.type() == pugi::node_element;
    if (!closed && HasAreaBelow(area)) return HeadArea::Unknown;
    // A missing or unparsable PhysicalBox still counts as Found with no box; PageBox then falls
    // back to the document page area.
    own = ParseBox(ChildText(area, "PhysicalBox"), limit);
    return HeadArea::Found;
}

}  // namespace

// Packs 0xRRGGBB. Four or more values are CMYK using the first four: each channel is 255·(1 −
// c/255)·(1 − k/255), so (0,255,0,0) gives 0xFF00FF. Three values are RGB; one value is gray, 128
// giving 0x808080; any other count gives 0.
uint32_t Color::Rgb() const {
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(Clamp255(v))); };
    if (value.size() >= 4) {  // CMYK
        double k = value[3] / 255.0;
        return (byte(255 * (1 - value[0] / 255.0) * (1 - k)) << 16) |
               (byte(255 * (1 - value[1] / 255.0) * (1 - k)) << 8) |
               byte(255 * (1 - value[2] / 255.0) * (1 - k));
    }
    if (value.size() == 3) return (byte(value[0]) << 16) | (byte(value[1]) << 8) | byte(value[2]);
    if (value.size() == 1) return byte(value[0]) * 0x010101u;
    return 0;
}

// Counts this object plus every descendant, recursing through composite children.
size_t GraphicObject::CountWithChildren() const {
    size_t n = 1;
    for (const GraphicObject& c : children) n += c.CountWithChildren();
    return n;
}

// Only stores references; nothing is read until Load.
Document::Document(Package& package, int index, pugi::xml_node docBody)
    : package_(package), index_(index), docBody_(docBody) {}

// Trims the location and refuses URLs, paths starting with two backslashes and drive letters.
// Relative locations are joined to dir, then normalised; an empty normalised result is refused.
std::optional<std::string> Document::Resolve(const std::string& dir, const std::string& locIn) {
    std::string loc(Trim(locIn));
    if (loc.empty()) return std::nullopt;
    // Locations name parts of the package; anything that looks like a file-system or network path is refused.
    if (loc.find("://") != std::string::npos || loc.rfind("\\\\", 0) == 0 ||
        (loc.size() >= 2 && loc[1] == ':' && std::isalpha(static_cast<unsigned char>(loc[0])))) {
        package_.Warn("Location(" + loc + ") is not inside the package");
        return std::nullopt;
    }
    bool absolute = loc[0] == '/' || loc[0] == '\\';
    std::string joined = absolute || dir.empty() ? loc : dir + "/" + loc;
    std::string norm = NormaliseEntryName(joined);
    if (norm.empty()) {
        package_.Warn("Location(" + loc + ") leaves the package");
        return std::nullopt;
    }
    // When the exact entry is absent, the fallbacks below are tried; if none matches, the
    // normalised path is still returned, so callers may receive a path the package does not
    // contain.
    if (auto found = package_.Find(norm)) return found;
    // Producers mix up relative and absolute forms; try the document folder and the root before giving up.
    if (!absolute) {
        std::string docDir = docXml_ ? docXml_->Dir() : std::string();
        // A relative location is tried under the document folder, then at the package root, in
        // that order.
        for (const std::string& base : {docDir, std::string()}) {
            std::string alt = NormaliseEntryName(base.empty() ? loc : base + "/" + loc);
            if (!alt.empty())
                if (auto found = package_.Find(alt)) return found;
        }
    } else if (docXml_) {
        std::string alt = NormaliseEntryName(docXml_->Dir() + "/" + loc);
        if (!alt.empty())
            if (auto found = package_.Find(alt)) return found;
    }
    return norm;
}

// Order matters: docXml_ must be set and checked before ReadCommonData and ReadPages, which both
// dereference it. DocRoot is resolved against the package's OFD directory, not a document folder.
bool Document::Load(std::string* error) {
    std::string loc = ChildText(docBody_, "DocRoot");
    if (loc.empty()) {
        *error = "DocBody(" + std::to_string(index_) + ") has no DocRoot";
        return false;
    }
    std::optional<std::string> path = Resolve(package_.OfdDir(), loc);
    if (!path) {
        *error = "DocRoot(" + loc + ") is not inside the package";
        return false;
    }
    docXml_ = package_.Xml(*path, error);
    if (!docXml_) return false;
    if (!Is(docXml_->Root(), "Document")) {
        *error = "Part(" + *path + ") has no Document element";
        return false;
    }
    if (pugi::xml_node vs = Child(docBody_, "Versions")) {
        for (pugi::xml_node v = vs.first_child(); v; v = v.next_sibling()) {
            if (!Is(v, "Version")) continue;
            VersionInfo vi;
            vi.id = AttrText(v, "ID");
            vi.baseLoc = AttrText(v, "BaseLoc");
            // Index is bounded by 1e6 and reads 0 when absent.
            vi.index = static_cast<int>(AttrNumber(v, "Index", 1e6).value_or(0));
            vi.current = AttrBool(v, "Current", false);
            versions_.push_back(vi);
        }
    }
    ReadCommonData();
    ReadPages();
    return true;
}

// Reads MaxUnitID, the page area and the resource and template references from CommonData.
void Document::ReadCommonData() {
    pugi::xml_node cd = Child(docXml_->Root(), "CommonData");
    double lim = package_.limits().maxCoordinate;
    // The bound 4294967295 keeps the cast to uint32_t in range.
    if (auto m = ParseNumber(ChildText(cd, "MaxUnitID"), 4294967295.0))
        maxUnitId_ = static_cast<uint32_t>(*m);
    if (pugi::xml_node area = Child(cd, "PageArea")) {
        auto box = ParseBox(ChildText(area, "PhysicalBox"), lim);
        // An empty or unparsable PageArea leaves pageArea_ as initialised and hasPageArea_ false.
        if (box && !box->Empty()) {
            pageArea_ = *box;
            hasPageArea_ = true;
        } else {
            package_.Warn("Document PageArea is missing or invalid; A4 is used");
        }
    }
    std::string dir = docXml_->Dir();
    // PublicRes and DocumentRes are handled alike; ReadResourceFile skips a part that was already
    // read.
    for (pugi::xml_node c = cd.first_child(); c; c = c.next_sibling()) {
        if (Is(c, "PublicRes") || Is(c, "DocumentRes")) {
            ReadResourceFile(Text(c), dir);
        } else if (Is(c, "TemplatePage")) {
            TemplateRef t;
            t.id = AttrId(c, "ID").value_or(0);
            t.name = AttrText(c, "Name");
            std::string z = AttrText(c, "ZOrder");
            // ZOrder keeps its default when absent; FindTemplate's callers use it when a Template
            // element gives none.
            if (!z.empty()) t.zorder = z;
            if (auto p = Resolve(dir, AttrText(c, "BaseLoc"))) t.path = *p;
            templates_.push_back(t);
        }
    }
}

// Example: part directory "Doc_0" with BaseLoc "Res" joins to "Doc_0/Res". An empty normalised
// result replaces the part directory only for "/" or "."; any other empty result keeps the part
// directory.
std::string Document::ResourceBase(const XmlPart& part) const {
    // A resource's own files are relative to the BaseLoc of its Res element, itself relative to the part.
    std::string base = part.Dir();
    std::string baseLoc = AttrText(part.Root(), "BaseLoc");
    if (!baseLoc.empty()) {
        std::string joined = (baseLoc[0] == '/' || base.empty()) ? baseLoc : base + "/" + baseLoc;
        std::string norm = NormaliseEntryName(joined);
        if (!norm.empty() || baseLoc == "/" || baseLoc == ".") base = norm;
    }
    return base;
}

// A part is recorded only after it parses, so a failed part warns and is tried again on a later
// call, while a read part is never read twice.
void Document::ReadResourceFile(const std::string& loc, const std::string& dir) {
    auto path = Resolve(dir, loc);
    if (!path || res_.parts.count(*path)) return;
    std::string error;
    XmlPart* part = package_.Xml(*path, &error);
    if (!part) {
        package_.Warn(error);
        return;
    }
    res_.parts.insert(*path);
    pugi::xml_node root = part->Root();
    std::string base = ResourceBase(*part);
    double lim = package_.limits().maxCoordinate;
    // Resolves a file against the BaseLoc base, falls back to the part's own directory when that
    // entry is absent, and otherwise returns the base path even if it does not exist; empty or
    // refused locations give an empty string.
    auto fileOf = [&](const std::string& l) -> std::string {
        if (l.empty()) return {};
        auto p = Resolve(base, l);
        if (!p) return {};
        if (!package_.Has(*p)) {
            // Some producers give the file relative to the part rather than to BaseLoc.
            if (auto alt = Resolve(part->Dir(), l); alt && package_.Has(*alt)) return *alt;
        }
        return *p;
    };
    // Every child of the root is treated as a group, whatever its name, and every element inside
    // with a parsable ID as a resource; elements without an ID are skipped.
    for (pugi::xml_node group = root.first_child(); group; group = group.next_sibling()) {
        for (pugi::xml_node r = group.first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element) continue;
            auto id = AttrId(r, "ID");
            if (!id) continue;
            if (Is(r, "Font")) {
                FontRes f;
                f.id = *id;
                f.name = AttrText(r, "FontName");
                f.family = AttrText(r, "FamilyName");
                std::string cs = AttrText(r, "Charset");
                if (!cs.empty()) f.charset = cs;
                f.serif = AttrBool(r, "Serif", false);
                f.bold = AttrBool(r, "Bold", false);
                f.italic = AttrBool(r, "Italic", false);
                f.fixedWidth = AttrBool(r, "FixedWidth", false);
                f.file = fileOf(ChildText(r, "FontFile"));
                // emplace keeps the first resource of an ID, so a later duplicate, in this part or
                // another, is ignored; the same holds for each map below.
                res_.fonts.emplace(f.id, f);
            } else if (Is(r, "MultiMedia")) {
                MediaRes m;
                m.id = *id;
                std::string t = AttrText(r, "Type");
                if (!t.empty()) m.type = t;
                m.format = AttrText(r, "Format");
                m.file = fileOf(ChildText(r, "MediaFile"));
                res_.media.emplace(m.id, m);
            } else if (Is(r, "DrawParam")) {
                DrawParamRes d;
                d.id = *id;
                d.relative = AttrId(r, "Relative").value_or(0);
                // Left unset when absent; ApplyDrawParam only uses a width that is set.
                d.lineWidth = AttrNumber(r, "LineWidth", lim);
                d.fill = ReadColor(Child(r, "FillColor"), lim);
                d.stroke = ReadColor(Child(r, "StrokeColor"), lim);
                res_.drawParams.emplace(d.id, d);
            } else if (Is(r, "ColorSpace")) {
                ColorSpaceRes c;
                c.id = *id;
                std::string t = AttrText(r, "Type");
                if (!t.empty()) c.type = t;
                // BitsPerComponent is bounded by 64 and defaults to 8.
                c.bitsPerComponent = static_cast<int>(AttrNumber(r, "BitsPerComponent", 64).value_or(8));
                res_.colorSpaces.emplace(c.id, c);
            } else if (Is(r, "CompositeGraphicUnit")) {
                CompositeRes c;
                c.id = *id;
                c.width = AttrNumber(r, "Width", lim).value_or(0);
                c.height = AttrNumber(r, "Height", lim).value_or(0);
                // The part and node are kept instead of parsed units, so a composite's content is
                // parsed at each use, with the transform of the unit that uses it.
                c.part = part;
                c.node = r;
                res_.composites.emplace(c.id, c);
            }
        }
    }
}

// Can run again after the page list changes; boxes already known are carried over by content path
// so PageBox need not re-read them.
void Document::ReadPages() {
    // Boxes already read stay known: a part is only changed while loaded, and then its tree answers.
    std::map<std::string, Box> known;
    for (const PageSlot& s : pages_)
        if (s.hasBox) known.emplace(s.path, s.box);
    pages_.clear();
    pageIndexById_.clear();
    pugi::xml_node pages = Child(docXml_->Root(), "Pages");
    std::string dir = docXml_->Dir();
    for (pugi::xml_node p = pages.first_child(); p; p = p.next_sibling()) {
        if (!Is(p, "Page")) continue;
        // Pages past maxPages are dropped with a warning rather than failing the load.
        if (pages_.size() >= package_.limits().maxPages) {
            package_.Warn("Document has more pages than the limit; the rest are left out");
            break;
        }
        PageSlot s;
        // A missing ID reads as 0; pageIndexById_ keeps the first page of each ID, since emplace
        // does not overwrite.
        s.id = AttrId(p, "ID").value_or(0);
        s.node = p;
        // An unresolvable BaseLoc leaves the path empty, which PageBox and ParsePage report as an
        // error.
        if (auto path = Resolve(dir, AttrText(p, "BaseLoc"))) s.path = *path;
        if (auto k = known.find(s.path); k != known.end()) {
            s.hasBox = true;
            s.box = k->second;
        }
        pageIndexById_.emplace(s.id, pages_.size());
        pages_.push_back(std::move(s));
    }
}

// Keywords are joined with ";": Keyword elements "a" and "b" give "a;b". A standard key reads its
// child text; any other key is looked up in CustomDatas by Name, first match. No DocInfo gives an
// empty string.
std::string Document::Metadata(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    pugi::xml_node info = DocInfo(false);
    if (!info) return {};
    if (key == "Keywords") {
        std::string out;
        for (pugi::xml_node k = Child(info, "Keywords").first_child(); k; k = k.next_sibling())
            if (Is(k, "Keyword")) out += (out.empty() ? "" : ";") + Text(k);
        return out;
    }
    if (IsMetadataKey(key)) return ChildText(info, key);
    // A custom entry named like a standard key is never reached here, since the standard branch
    // returns first.
    for (pugi::xml_node c = Child(info, "CustomDatas").first_child(); c; c = c.next_sibling())
        if (Is(c, "CustomData") && AttrText(c, "Name") == key) return std::string(c.child_value());
    return {};
}

// The recursive mutex lets each Metadata call lock again while this lock is held.
std::vector<std::pair<std::string, std::string>> Document::AllMetadata() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* k : kMetadataKeys) {
        std::string v = Metadata(k);
        if (!v.empty()) out.emplace_back(k, v);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> Document::CustomData() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<std::pair<std::string, std::string>> out;
    pugi::xml_node info = DocInfo(false);
    for (pugi::xml_node c = Child(info, "CustomDatas").first_child(); c; c = c.next_sibling())
        if (Is(c, "CustomData")) out.emplace_back(AttrText(c, "Name"), std::string(c.child_value()));
    return out;
}

// Readers pass create false, so reading metadata never adds a DocInfo element to the tree.
pugi::xml_node Document::DocInfo(bool create) {
    pugi::xml_node info = Child(docBody_, "DocInfo");
    if (!info && create) info = AddChild(docBody_, "DocInfo", docBody_.first_child());
    return info;
}

size_t Document::PageCount() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    return pages_.size();
}

uint32_t Document::PageId(size_t index) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    // An out-of-range index gives 0, the same value as a page without an ID.
    return index < pages_.size() ? pages_[index].id : 0;
}

int Document::PageIndexById(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    auto it = pageIndexById_.find(id);
    // -1 for an ID with no page.
    return it == pageIndexById_.end() ? -1 : static_cast<int>(it->second);
}

// Example: templates with IDs 3, 4, 3 give an index mapping 3 to position 2 and 4 to position 1; a
// missing ID gives nullptr.
const TemplateRef* Document::FindTemplate(uint32_t id) {
    // Template references are only ever appended, so the index is rebuilt when the list has grown.
    if (templateIndexSize_ != templates_.size()) {
        templateIndex_.clear();
        for (size_t i = 0; i < templates_.size(); ++i) templateIndex_[templates_[i].id] = i;  // last wins
        templateIndexSize_ = templates_.size();
    }
    auto it = templateIndex_.find(id);
    return it == templateIndex_.end() ? nullptr : &templates_[it->second];
}

// Answers from, in order: a loaded and present tree, the cached box, the head of the part, the
// whole part's bytes, and finally a full tree. Every path except the loaded tree caches its result
// in the slot.
bool Document::PageBox(size_t index, Box& box, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (index >= pages_.size()) {
        *error = "Page index out of range";
        return false;
    }
    PageSlot& slot = pages_[index];
    if (slot.path.empty()) {
        *error = "Page(" + std::to_string(index) + ") has no content location";
        return false;
    }
    double limit = package_.limits().maxCoordinate;
    // The document page area unless the part's Area has a non-empty PhysicalBox.
    auto fromTree = [&](XmlPart* part) {
        box = pageArea_;
        auto own = ParseBox(ChildText(Child(part->Root(), "Area"), "PhysicalBox"), limit);
        if (own && !own->Empty()) box = *own;
        return true;
    };
    // A loaded part may have been edited: its tree is the answer.
    if (XmlPart* loaded = package_.LoadedXml(slot.path); loaded && package_.Has(slot.path))
        return fromTree(loaded);
    if (slot.hasBox) {
        box = slot.box;
        return true;
    }
    // Opening a document asks every page its size: read it from the head of the part, leaving the content
    // alone. Only when the head cannot tell for certain is the whole part parsed, and then let go.
    constexpr uint64_t kHead = 1024;
    Bytes head;
    if (!package_.ReadHead(slot.path, kHead, head, error)) return false;
    std::optional<Box> own;
    HeadArea found = AreaFromHead(head, head.size() < kHead, limit, own);
    // The second look happens only when the head was truncated: the whole part's bytes replace the
    // head and are searched with whole true.
    if (found == HeadArea::Unknown && head.size() >= kHead) {
        if (!package_.Read(slot.path, head, error)) return false;
        found = AreaFromHead(head, true, limit, own);
    }
    // Still Unknown: the tree is built under a hold that is released when this function returns.
    if (found == HeadArea::Unknown) {
        XmlPart* part = nullptr;
        std::shared_ptr<void> hold = package_.HoldXml(slot.path, &part, error);
        if (!hold) return false;
        fromTree(part);
        own = box;
    }
    // None, a missing box or an empty one falls back to the document area: an own box (0,0,0,0)
    // gives pageArea_.
    box = own && !own->Empty() ? *own : pageArea_;
    slot.hasBox = true;
    slot.box = box;
    return true;
}

// The nearest parameter wins, because each link fills only what is still absent: a unit without
// fill using parameter 3, which has a fill and Relative 2, where 2 has a stroke, takes fill from 3
// and stroke from 2.
void Document::ApplyDrawParam(GraphicObject& o) {
    // Draw parameters chain through Relative; walk at most a few links so a loop cannot hang us.
    uint32_t id = o.drawParam;
    // At most 16 links are followed; a parameter naming itself as Relative ends the walk at once,
    // and longer loops end at the hop limit.
    for (int hops = 0; id && hops < 16; ++hops) {
        auto it = res_.drawParams.find(id);
        if (it == res_.drawParams.end()) break;
        const DrawParamRes& d = it->second;
        if (!o.fill.present && d.fill.present) o.fill = d.fill;
        if (!o.stroke.present && d.stroke.present) o.stroke = d.stroke;
        // A LineWidth attribute on the unit itself takes priority over any draw parameter.
        if (d.lineWidth && !Attr(o.node, "LineWidth")) o.lineWidth = *d.lineWidth;
        id = d.relative == id ? 0 : d.relative;
    }
}

// A fresh ParseState, so the object count and the composite stack start empty for this single
// unit.
GraphicObject Document::BuildObject(XmlPart* part, pugi::xml_node node, const Matrix& parentToPage,
                                    std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    GraphicObject o;
    ParseState st;
    if (!ParseObject(node, part, parentToPage, o, 0, st)) *error = st.error;
    return o;
}

namespace {

// The kind of graphic unit an element of this local name is; Unknown for any other element.
ObjKind UnitKind(const char* local) {
    return NameIs(local, "TextObject")        ? ObjKind::Text
           : NameIs(local, "PathObject")      ? ObjKind::Path
           : NameIs(local, "ImageObject")     ? ObjKind::Image
           : NameIs(local, "CompositeObject") ? ObjKind::Composite
           : NameIs(local, "VideoObject")     ? ObjKind::Video
                                              : ObjKind::Unknown;
}

// Reads the text codes of a text unit in order: a code without X or Y goes on from where the previous one
// ended.
struct TextCodeReader {
    // Coordinates are limited to `limit`; lastX and lastY carry the pen position from one code to
    // the next.
    double limit;
    double lastX = 0, lastY = 0;

    // Example: a code with X=10, Y=20, text "abc" and DeltaX "2 2" leaves the pen at (14, 20), so
    // a following code without X or Y starts there.
    TextCode Read(pugi::xml_node c) {
        static constexpr std::string_view kList[] = {"X", "Y", "DeltaX", "DeltaY"};
        static constexpr AttrNames kNames(kList);
        TextCode tc;
        tc.text = c.child_value();
        pugi::xml_attribute ca[4];
        AttrsOf(c, kNames, ca);
        tc.x = AttrNumber(ca[0], limit).value_or(lastX);
        tc.y = AttrNumber(ca[1], limit).value_or(lastY);
        // A text of n glyphs takes at most n − 1 advances: "abc" allows 2 per axis, and an empty
        // text allows none.
        if (ca[2] || ca[3]) {  // at most one advance between each two glyphs
            size_t glyphs = Utf8Length(tc.text);
            size_t maxDeltas = glyphs > 0 ? glyphs - 1 : 0;
            tc.dx = ParseDeltas(AttrView(ca[2]), maxDeltas, limit);
            tc.dy = ParseDeltas(AttrView(ca[3]), maxDeltas, limit);
        }
        lastX = tc.x;
        lastY = tc.y;
        for (double d : tc.dx) lastX += d;
        for (double d : tc.dy) lastY += d;
        return tc;
    }
};

// CodePosition defaults to 0 and both counts to 1, each bounded by 1e9; Glyphs keeps at most
// 100000 ids and stays empty when they do not parse.
GlyphTransform ReadGlyphTransform(pugi::xml_node c) {
    static constexpr std::string_view kList[] = {"CodePosition", "CodeCount", "GlyphCount"};
    static constexpr AttrNames kNames(kList);
    GlyphTransform t;
    pugi::xml_attribute ta[3];
    AttrsOf(c, kNames, ta);
    t.codePosition = static_cast<int>(AttrNumber(ta[0], 1e9).value_or(0));
    t.codeCount = static_cast<int>(AttrNumber(ta[1], 1e9).value_or(1));
    t.glyphCount = static_cast<int>(AttrNumber(ta[2], 1e9).value_or(1));
    if (auto g = ParseGlyphIds(Child(c, "Glyphs").child_value(), 100000)) t.glyphs = std::move(*g);
    return t;
}

}  // namespace

// The count is checked first, so every unit, including the children of composites, counts toward
// maxObjectsPerPage.
bool Document::ParseObject(pugi::xml_node n, XmlPart* part, const Matrix& parentToPage, GraphicObject& o,
                           int depth, ParseState& st) {
    const Limits& lim = package_.limits();
    if (++st.objects > lim.maxObjectsPerPage) {
        st.error = "Page has more graphic units than the limit";
        return false;
    }
    o.kind = UnitKind(LocalStart(n.name()));
    o.part = part;
    o.node = n;
    // Every attribute of the unit in one pass, and the children it reads in another.
    enum {
        kId,
        kName,
        kBoundary,
        kCtm,
        kLineWidth,
        kAlpha,
        kVisible,
        kDrawParam,
        kFont,
        kSize,
        kHScale,
        kReadDirection,
        kCharDirection,
        kWeight,
        kItalic,
        kFill,
        kStroke,
        kRule,
        kResourceId,
        kAttrCount
    };
    static constexpr std::string_view kList[kAttrCount] = {
        "ID",        "Name", "Boundary", "CTM",    "LineWidth",     "Alpha",         "Visible",
        "DrawParam", "Font", "Size",     "HScale", "ReadDirection", "CharDirection", "Weight",
        "Italic",    "Fill", "Stroke",   "Rule",   "ResourceID"};
    static constexpr AttrNames kNames(kList);
    pugi::xml_attribute at[kAttrCount];
    // Each slot of `at` receives the attribute of the matching name from one pass over the unit's
    // attributes.
    AttrsOf(n, kNames, at);
    // Text codes and glyph transforms are read in the same pass: text units are most units of a page.
    bool text = o.kind == ObjKind::Text;
    TextCodeReader codes{lim.maxCoordinate};
    pugi::xml_node fillColor, strokeColor, actions, clips;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* k = LocalStart(c.name());
        if (text && NameIs(k, "TextCode")) {
            o.codes.push_back(codes.Read(c));
            continue;
        }
        if (text && NameIs(k, "CGTransform")) {
            o.transforms.push_back(ReadGlyphTransform(c));
            continue;
        }
        // Only the first FillColor, StrokeColor, Actions and Clips child is kept; later ones are
        // ignored.
        pugi::xml_node* slot = NameIs(k, "FillColor")     ? &fillColor
                               : NameIs(k, "StrokeColor") ? &strokeColor
                               : NameIs(k, "Actions")     ? &actions
                               : NameIs(k, "Clips")       ? &clips
                                                          : nullptr;
        if (slot && !*slot) *slot = c;
    }
    o.id = AttrId(at[kId]).value_or(0);
    o.name = AttrText(at[kName]);
    if (auto b = ParseBox(AttrView(at[kBoundary]), lim.maxCoordinate)) o.boundary = *b;
    if (auto m = ParseMatrix(AttrView(at[kCtm]), lim.maxCoordinate)) {
        o.ctm = *m;
        o.hasCtm = true;
    }
    // Widths above 1e4 fail the bound and negative widths are skipped, leaving the default.
    if (auto w = AttrNumber(at[kLineWidth], 1e4); w && *w >= 0) o.lineWidth = *w;
    if (auto a = AttrNumber(at[kAlpha])) o.alpha = static_cast<int>(std::max(0.0, std::min(255.0, *a)));
    o.visible = AttrBool(at[kVisible], true);
    o.drawParam = AttrId(at[kDrawParam]).value_or(0);
    o.fill = ReadColor(fillColor, lim.maxCoordinate);
    o.stroke = ReadColor(strokeColor, lim.maxCoordinate);
    o.actions = ReadActions(actions);
    o.hasClips = static_cast<bool>(clips);
    // Runs after the unit's own colors and width are read, so draw parameters fill only what the
    // unit leaves out.
    ApplyDrawParam(o);
    // Unit space: CTM first, then the boundary's origin in the parent's space.
    Matrix local = o.ctm.Then(Matrix{1, 0, 0, 1, o.boundary.x, o.boundary.y});
    o.toPage = local.Then(parentToPage);
    // The boundary is in the parent's space, so only parentToPage maps it to page bounds.
    o.bounds = parentToPage.MapBox(o.boundary);

    switch (o.kind) {
        case ObjKind::Text: {
            o.font = AttrId(at[kFont]).value_or(0);
            // A negative size is taken by its magnitude; absent is 0.
            o.size = std::fabs(AttrNumber(at[kSize], 1e4).value_or(0));
            o.hscale = AttrNumber(at[kHScale], 1e3).value_or(1);
            o.readDirection = static_cast<int>(AttrNumber(at[kReadDirection], 360).value_or(0));
            o.charDirection = static_cast<int>(AttrNumber(at[kCharDirection], 360).value_or(0));
            o.weight = static_cast<int>(AttrNumber(at[kWeight], 1000).value_or(400));
            o.italic = AttrBool(at[kItalic], false);
            // Text defaults to fill on and stroke off; paths below default the other way round.
            o.doFill = AttrBool(at[kFill], true);
            o.doStroke = AttrBool(at[kStroke], false);
            break;
        }
        case ObjKind::Path: {
            o.doStroke = AttrBool(at[kStroke], true);
            o.doFill = AttrBool(at[kFill], false);
            // Only the exact value "Even-Odd" selects even-odd filling.
            o.evenOdd = AttrView(at[kRule]) == "Even-Odd";
            o.pathData = ChildText(n, "AbbreviatedData");
            break;
        }
        case ObjKind::Image:
        case ObjKind::Video:
            o.resourceId = AttrId(at[kResourceId]).value_or(0);
            break;
        case ObjKind::Composite: {
            o.resourceId = AttrId(at[kResourceId]).value_or(0);
            auto it = res_.composites.find(o.resourceId);
            // A missing resource leaves the unit without children but still succeeds.
            if (it == res_.composites.end()) break;  // a missing resource draws nothing
            // A resource already on the stack means a chain such as A inside B inside A; the whole
            // page parse fails rather than recursing forever.
            if (std::find(st.compositeStack.begin(), st.compositeStack.end(), o.resourceId) !=
                st.compositeStack.end()) {
                st.error = "Composite unit(" + std::to_string(o.resourceId) + ") refers to itself";
                return false;
            }
            if (depth >= lim.maxDepth) {
                st.error = "Composite units are nested too deeply";
                return false;
            }
            st.compositeStack.push_back(o.resourceId);
            // Children are parsed with this unit's page transform as their parent and with the
            // resource's own part, so they land in page space.
            bool ok = ParseUnits(Child(it->second.node, "Content"), it->second.part, o.toPage, o.children,
                                 depth + 1, st);
            // Popped after parsing, so sibling units may use the same composite without being
            // taken for a loop.
            st.compositeStack.pop_back();
            if (!ok) return false;
            break;
        }
        case ObjKind::Unknown:
            break;
    }
    return true;
}

bool Document::ParseUnits(pugi::xml_node parent, XmlPart* part, const Matrix& parentToPage,
                          std::vector<GraphicObject>& out, int depth, ParseState& st) {
    if (depth > package_.limits().maxDepth) {
        st.error = "Page blocks are nested too deeply";
        return false;
    }
    // Reserves once, for the first call on an empty vector; page blocks parsed into the same
    // vector later append past that room.
    if (out.empty()) {  // units are large: room for a layer's units at once rather than moves as it grows
        size_t elements = 0;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            elements += c.type() == pugi::node_element;
        out.reserve(elements);
    }
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* k = LocalStart(c.name());
        if (NameIs(k, "PageBlock")) {
            // Blocks only group units; their content joins the layer in drawing order.
            if (!ParseUnits(c, part, parentToPage, out, depth + 1, st)) return false;
        } else if (UnitKind(k) != ObjKind::Unknown) {
            // Unknown elements are skipped; a unit is built in place at the end of out.
            if (!ParseObject(c, part, parentToPage, out.emplace_back(), depth, st)) return false;
        }
    }
    return true;
}

// Each Layer's units start from an identity transform; the layer's DrawParam then fills units that
// have none of their own, after their own chain, for top-level units only.
bool Document::ParseLayers(pugi::xml_node pageRoot, XmlPart* part, bool fromTemplate, uint32_t tplId,
                           PageContent& pc, ParseState& st) {
    for (pugi::xml_node l = Child(pageRoot, "Content").first_child(); l; l = l.next_sibling()) {
        if (!Is(l, "Layer")) continue;
        Layer layer;
        layer.id = AttrId(l, "ID").value_or(0);
        std::string t = AttrText(l, "Type");
        if (!t.empty()) layer.type = t;
        layer.drawParam = AttrId(l, "DrawParam").value_or(0);
        layer.fromTemplate = fromTemplate;
        layer.templateId = tplId;
        layer.part = part;
        layer.node = l;
        if (!ParseUnits(l, part, Matrix{}, layer.objects, 0, st)) return false;
        for (GraphicObject& o : layer.objects)
            if (!o.drawParam && layer.drawParam) {
                o.drawParam = layer.drawParam;
                ApplyDrawParam(o);
            }
        pc.layers.push_back(std::move(layer));
    }
    return true;
}

// Called once with "Background" and once with "Foreground"; each Template is drawn in the pass
// matching its ZOrder, taken from the Template element, else its TemplatePage, else Background.
bool Document::AddTemplateLayers(pugi::xml_node pageRoot, const std::string& zorder, PageContent& pc,
                                 ParseState& st, int depth) {
    for (pugi::xml_node t = pageRoot.first_child(); t; t = t.next_sibling()) {
        if (!Is(t, "Template")) continue;
        auto id = AttrId(t, "TemplateID");
        if (!id) continue;
        std::string z = AttrText(t, "ZOrder");
        const TemplateRef* ref = FindTemplate(*id);
        std::string effective = !z.empty() ? z : (ref ? ref->zorder : std::string("Background"));
        // Each top-level template is listed once, during the non-Foreground pass, whatever its own
        // order; nested templates are not listed.
        if (depth == 0 && zorder != "Foreground") pc.templates.emplace_back(*id, effective);  // listed once
        // Every value other than "Foreground" belongs to the background pass.
        if ((effective == "Foreground") != (zorder == "Foreground")) continue;
        if (!ref || ref->path.empty()) {
            package_.Warn("Template(" + std::to_string(*id) + ") is missing");
            continue;
        }
        // The stack holds the templates being expanded, so a template reached again through its
        // own chain fails the page.
        if (std::find(st.templateStack.begin(), st.templateStack.end(), *id) != st.templateStack.end()) {
            st.error = "Template(" + std::to_string(*id) + ") refers to itself";
            return false;
        }
        if (depth >= package_.limits().maxDepth) {
            st.error = "Templates are nested too deeply";
            return false;
        }
        std::string error;
        XmlPart* part = package_.Xml(ref->path, &error);
        if (!part) {
            package_.Warn(error);
            continue;
        }
        st.templateStack.push_back(*id);
        // A template page may itself use templates; they are drawn around its own content.
        bool ok = AddTemplateLayers(part->Root(), "Background", pc, st, depth + 1) &&
                  ParseLayers(part->Root(), part, true, *id, pc, st) &&
                  AddTemplateLayers(part->Root(), "Foreground", pc, st, depth + 1);
        st.templateStack.pop_back();
        if (!ok) return false;
    }
    return true;
}

// The hold kept in the PageContent keeps the part's tree alive as long as the content, whose units
// point into it. PageRes parts are read before parsing so their resources are found.
std::unique_ptr<PageContent> Document::ParsePage(size_t index, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    if (index >= pages_.size()) {
        *error = "Page index out of range";
        return nullptr;
    }
    const PageSlot& slot = pages_[index];
    if (slot.path.empty()) {
        *error = "Page(" + std::to_string(index) + ") has no content location";
        return nullptr;
    }
    XmlPart* part = nullptr;
    std::shared_ptr<void> hold = package_.HoldXml(slot.path, &part, error);
    if (!hold) return nullptr;
    auto pc = std::make_unique<PageContent>();
    pc->part = part;
    pc->hold = std::move(hold);
    pugi::xml_node root = part->Root();
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling())
        if (Is(r, "PageRes")) ReadResourceFile(Text(r), part->Dir());
    if (!PageBox(index, pc->area, error)) return nullptr;
    ParseState st;
    // Seeds the template stack before any template is expanded.
    st.templateStack.push_back(0xFFFFFFFFu);  // the page itself
    if (!AddTemplateLayers(root, "Background", *pc, st, 0) || !ParseLayers(root, part, false, 0, *pc, st) ||
        !AddTemplateLayers(root, "Foreground", *pc, st, 0)) {
        *error = "Page(" + std::to_string(index) + "): " + st.error;
        return nullptr;
    }
    // The page's own actions are read after its layers; objectCount includes units of templates
    // and composites.
    pc->actions = ReadActions(Child(root, "Actions"));
    pc->objectCount = st.objects;
    return pc;
}

// Takes the first reference with this ID and parses only the template's own layers, without its
// nested templates; the area is the document page area, and the content carries no hold.
std::unique_ptr<PageContent> Document::ParseTemplate(uint32_t templateId, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    for (const TemplateRef& r : templates_) {
        if (r.id != templateId) continue;
        XmlPart* part = package_.Xml(r.path, error);
        if (!part) return nullptr;
        auto pc = std::make_unique<PageContent>();
        pc->part = part;
        pc->area = pageArea_;
        ParseState st;
        st.templateStack.push_back(templateId);
        if (!ParseLayers(part->Root(), part, true, templateId, *pc, st)) {
            *error = "Template(" + std::to_string(templateId) + "): " + st.error;
            return nullptr;
        }
        pc->objectCount = st.objects;
        return pc;
    }
    *error = "Template(" + std::to_string(templateId) + ") is missing";
    return nullptr;
}

// Read afresh from the tree on each call; nothing is cached.
std::vector<OutlineItem> Document::Outlines() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<OutlineItem> out;
    ReadOutline(Child(docXml_->Root(), "Outlines"), out, 0, package_.limits().maxDepth);
    return out;
}

std::vector<Bookmark> Document::Bookmarks() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<Bookmark> out;
    for (pugi::xml_node b = Child(docXml_->Root(), "Bookmarks").first_child(); b; b = b.next_sibling()) {
        if (!Is(b, "Bookmark")) continue;
        Bookmark bm;
        bm.name = AttrText(b, "Name");
        bm.dest = ReadDest(Child(b, "Dest"));
        out.push_back(bm);
    }
    return out;
}

std::vector<Action> Document::DocActions() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    return ReadActions(Child(docXml_->Root(), "Actions"));
}

// Without a Permissions element every default applies; with one, missing flags default to true and
// Copies reads -1 when absent.
Permissions Document::GetPermissions() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    Permissions p;
    pugi::xml_node n = Child(docXml_->Root(), "Permissions");
    if (!n) return p;
    p.edit = ParseBool(ChildText(n, "Edit"), true);
    p.annot = ParseBool(ChildText(n, "Annot"), true);
    p.exportable = ParseBool(ChildText(n, "Export"), true);
    p.signature = ParseBool(ChildText(n, "Signature"), true);
    p.watermark = ParseBool(ChildText(n, "Watermark"), true);
    p.printScreen = ParseBool(ChildText(n, "PrintScreen"), true);
    if (pugi::xml_node pr = Child(n, "Print")) {
        p.printable = AttrBool(pr, "Printable", true);
        p.copies = static_cast<int>(AttrNumber(pr, "Copies", 1e6).value_or(-1));
    }
    if (pugi::xml_node vp = Child(n, "ValidPeriod")) {
        p.startDate = AttrText(vp, "StartDate");
        p.endDate = AttrText(vp, "EndDate");
    }
    return p;
}

// String preferences are overwritten only when present, so absent ones keep their defaults.
Preferences Document::GetPreferences() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    Preferences p;
    pugi::xml_node n = Child(docXml_->Root(), "VPreferences");
    if (!n) return p;
    auto str = [&](const char* k, std::string& v) {
        std::string t = ChildText(n, k);
        if (!t.empty()) v = t;
    };
    str("PageMode", p.pageMode);
    str("PageLayout", p.pageLayout);
    str("TabDisplay", p.tabDisplay);
    str("ZoomMode", p.zoomMode);
    p.zoom = ParseNumber(ChildText(n, "Zoom"), 1e4).value_or(0);
    p.hideToolbar = ParseBool(ChildText(n, "HideToolbar"), false);
    p.hideMenubar = ParseBool(ChildText(n, "HideMenubar"), false);
    p.hideWindowUI = ParseBool(ChildText(n, "HideWindowUI"), false);
    return p;
}

// A tag's namespace falls back to TypeID; a tag whose file fails to load is still listed, with a
// warning and an empty tree.
std::vector<CustomTag> Document::CustomTags() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<CustomTag> out;
    std::string loc = ChildText(docXml_->Root(), "CustomTags");
    if (loc.empty()) return out;
    auto path = Resolve(docXml_->Dir(), loc);
    std::string error;
    XmlPart* part = path ? package_.Xml(*path, &error) : nullptr;
    if (!part) {
        if (!error.empty()) package_.Warn(error);
        return out;
    }
    for (pugi::xml_node t = part->Root().first_child(); t; t = t.next_sibling()) {
        if (!Is(t, "CustomTag")) continue;
        CustomTag tag;
        tag.nameSpace = AttrText(t, "NameSpace");
        if (tag.nameSpace.empty()) tag.nameSpace = AttrText(t, "TypeID");
        tag.schemaLoc = ChildText(t, "SchemaLoc");
        if (auto f = Resolve(part->Dir(), ChildText(t, "FileLoc"))) {
            tag.file = *f;
            std::string e;
            if (XmlPart* tp = package_.Xml(*f, &e))
                ReadTagNode(tp->Root(), tag.root, 0, package_.limits().maxDepth);
            else
                package_.Warn(e);
        }
        out.push_back(std::move(tag));
    }
    return out;
}

// Signatures are resolved against the package's OFD directory, like DocRoot. A signature whose
// file fails keeps only its ID, type and path.
std::vector<Signature> Document::Signatures() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<Signature> out;
    std::string loc = ChildText(docBody_, "Signatures");
    if (loc.empty()) return out;
    auto path = Resolve(package_.OfdDir(), loc);
    std::string error;
    XmlPart* part = path ? package_.Xml(*path, &error) : nullptr;
    if (!part) {
        if (!error.empty()) package_.Warn(error);
        return out;
    }
    double lim = package_.limits().maxCoordinate;
    for (pugi::xml_node s = part->Root().first_child(); s; s = s.next_sibling()) {
        if (!Is(s, "Signature")) continue;
        Signature sig;
        sig.id = AttrId(s, "ID").value_or(0);
        std::string type = AttrText(s, "Type");
        if (!type.empty()) sig.type = type;
        auto sp = Resolve(part->Dir(), AttrText(s, "BaseLoc"));
        if (sp) {
            sig.path = *sp;
            std::string e;
            if (XmlPart* sx = package_.Xml(*sp, &e)) {
                pugi::xml_node info = Child(sx->Root(), "SignedInfo");
                pugi::xml_node prov = Child(info, "Provider");
                sig.provider = AttrText(prov, "ProviderName");
                sig.company = AttrText(prov, "Company");
                sig.method = ChildText(info, "SignatureMethod");
                sig.dateTime = ChildText(info, "SignatureDateTime");
                // FileRef values are kept as written, not resolved.
                for (pugi::xml_node r = Child(info, "References").first_child(); r; r = r.next_sibling())
                    if (Is(r, "Reference")) sig.references.push_back(AttrText(r, "FileRef"));
                // StampAnnot elements are read only as direct children of SignedInfo.
                for (pugi::xml_node a = info.first_child(); a; a = a.next_sibling()) {
                    if (!Is(a, "StampAnnot")) continue;
                    StampAnnot st;
                    st.id = AttrId(a, "ID").value_or(0);
                    st.pageRef = AttrId(a, "PageRef").value_or(0);
                    if (auto b = ParseBox(AttrText(a, "Boundary"), lim)) st.boundary = *b;
                    sig.stamps.push_back(st);
                }
                if (auto f = Resolve(sx->Dir(), ChildText(Child(info, "Seal"), "BaseLoc"))) sig.sealFile = *f;
                // SignedValue is resolved relative to the signature file's own directory.
                if (auto f = Resolve(sx->Dir(), ChildText(sx->Root(), "SignedValue")))
                    sig.signedValueFile = *f;
            } else {
                package_.Warn(e);
            }
        }
        out.push_back(std::move(sig));
    }
    return out;
}

// nullptr when the child is absent or unresolvable, and when the part fails to parse, which also
// warns.
XmlPart* Document::OptionalPart(pugi::xml_node parent, const char* local) {
    std::string loc = ChildText(parent, local);
    if (loc.empty()) return nullptr;
    auto path = Resolve(docXml_->Dir(), loc);
    if (!path) return nullptr;
    std::string error;
    XmlPart* part = package_.Xml(*path, &error);
    if (!part) package_.Warn(error);
    return part;
}

// Ordinal counts repeats of an ID in document order: IDs 5, 7, 5 get ordinals 0, 0, 1, the same
// pair AnnotationNode looks up. Bound annotations share the hold so their nodes stay valid;
// unbound ones drop part and node before the hold is released on return.
std::vector<Annotation> Document::PageAnnotations(uint32_t pageId, std::string* error, bool bound) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<Annotation> out;
    std::string path = AnnotationPartFor(pageId, false);
    if (path.empty()) return out;
    XmlPart* part = nullptr;
    std::shared_ptr<void> hold = package_.HoldXml(path, &part, error);
    if (!hold) return out;
    std::map<uint32_t, uint32_t> seen;  // annotations of each ID so far
    for (pugi::xml_node a = part->Root().first_child(); a; a = a.next_sibling())
        if (Is(a, "Annot")) {
            out.push_back(ReadAnnotation(part, a, bound));
            Annotation& an = out.back();
            an.ordinal = seen[an.id]++;
            if (bound) {
                an.hold = hold;
            } else {
                an.part = nullptr;
                an.node = pugi::xml_node();
            }
        }
    return out;
}

pugi::xml_node Document::AnnotationNode(uint32_t pageId, uint32_t annotId, uint32_t ordinal,
                                        XmlPart** partOut, std::shared_ptr<void>* holdOut) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::string path = AnnotationPartFor(pageId, false);
    if (path.empty()) return {};
    std::string error;
    XmlPart* part = nullptr;
    std::shared_ptr<void> hold = package_.HoldXml(path, &part, &error);
    if (!hold) return {};
    uint32_t n = 0;
    // n counts only annotations with this ID, so ordinal 1 selects the second Annot of that ID.
    for (pugi::xml_node a = part->Root().first_child(); a; a = a.next_sibling())
        if (Is(a, "Annot") && AttrId(a, "ID").value_or(0) == annotId && n++ == ordinal) {
            *partOut = part;
            *holdOut = std::move(hold);
            return a;
        }
    return {};
}

// ReadOnly defaults to true. The appearance boundary is always read; its units are parsed only
// when asked, placed at the boundary's origin, and a failing parse warns and leaves them empty
// instead of failing the annotation.
Annotation Document::ReadAnnotation(XmlPart* part, pugi::xml_node a, bool appearance) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    double lim = package_.limits().maxCoordinate;
    Annotation an;
    an.id = AttrId(a, "ID").value_or(0);
    an.type = AttrText(a, "Type");
    an.subtype = AttrText(a, "Subtype");
    an.creator = AttrText(a, "Creator");
    an.lastModDate = AttrText(a, "LastModDate");
    an.visible = AttrBool(a, "Visible", true);
    an.print = AttrBool(a, "Print", true);
    an.noZoom = AttrBool(a, "NoZoom", false);
    an.noRotate = AttrBool(a, "NoRotate", false);
    an.readOnly = AttrBool(a, "ReadOnly", true);
    an.remark = ChildText(a, "Remark");
    for (pugi::xml_node p = Child(a, "Parameters").first_child(); p; p = p.next_sibling())
        if (Is(p, "Parameter")) an.parameters.emplace_back(AttrText(p, "Name"), std::string(p.child_value()));
    an.actions = ReadActions(Child(a, "Actions"));
    an.part = part;
    an.node = a;
    if (pugi::xml_node ap = Child(a, "Appearance")) {
        an.hasAppearance = true;
        if (auto b = ParseBox(AttrText(ap, "Boundary"), lim)) an.boundary = *b;
        if (!appearance) return an;
        ParseState st;
        Matrix toPage{1, 0, 0, 1, an.boundary.x, an.boundary.y};
        if (!ParseUnits(ap, part, toPage, an.appearance, 0, st)) {
            package_.Warn("Annotation(" + std::to_string(an.id) + "): " + st.error);
            an.appearance.clear();
        }
    }
    return an;
}

std::vector<Attachment> Document::Attachments() {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    std::vector<Attachment> out;
    XmlPart* part = AttachmentsPart(false);
    if (!part) return out;
    for (pugi::xml_node a = part->Root().first_child(); a; a = a.next_sibling()) {
        if (!Is(a, "Attachment")) continue;
        Attachment at;
        at.id = AttrId(a, "ID").value_or(0);
        at.name = AttrText(a, "Name");
        at.format = AttrText(a, "Format");
        at.creationDate = AttrText(a, "CreationDate");
        at.modDate = AttrText(a, "ModDate");
        at.usage = AttrText(a, "Usage");
        // sizeKB is the declared Size attribute; dataSizeKB comes from the entry's real size, 2048
        // bytes giving 2.0.
        at.sizeKB = AttrNumber(a, "Size", 1e12).value_or(0);
        at.visible = AttrBool(a, "Visible", true);
        if (auto f = Resolve(part->Dir(), ChildText(a, "FileLoc"))) at.file = *f;
        if (auto size = at.file.empty() ? std::nullopt : package_.EntrySize(at.file))
            at.dataSizeKB = static_cast<double>(*size) / 1024.0;
        out.push_back(std::move(at));
    }
    return out;
}

// Reads the attachment list again on each call and uses the first entry with this ID.
bool Document::ReadAttachment(uint32_t id, Bytes& out, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(package_.Mutex());
    for (const Attachment& a : Attachments())
        if (a.id == id) {
            if (a.file.empty()) {
                *error = "Attachment(" + std::to_string(id) + ") has no file";
                return false;
            }
            return package_.Read(a.file, out, error);
        }
    *error = "Attachment(" + std::to_string(id) + ") not found";
    return false;
}

// Path-data parsing: commands with a fixed number of operands; a bad token ends the path.
std::vector<PathCommand> ParsePathData(std::string_view data, size_t maxCommands, double limit) {
    std::vector<PathCommand> out;
    size_t i = 0;
    auto next = [&](std::string_view& tok) {
        while (i < data.size() &&
               (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n' || data[i] == ','))
            ++i;
        size_t j = i;
        while (j < data.size() &&
               !(data[j] == ' ' || data[j] == '\t' || data[j] == '\r' || data[j] == '\n' || data[j] == ','))
            ++j;
        tok = data.substr(i, j - i);
        i = j;
        return !tok.empty();
    };
    std::string_view tok;
    while (out.size() < maxCommands && next(tok)) {
        // An operator must be one character, so a token such as "M0" ends the path.
        if (tok.size() != 1) break;
        char op = tok[0];
        int n = 0;
        switch (op) {
            case 'M':
            case 'L':
            case 'S':
                n = 2;
                break;
            case 'Q':
                n = 4;
                break;
            case 'B':
                n = 6;
                break;
            case 'A':
                n = 7;
                break;
            case 'C':
                n = 0;
                break;
            default:
                return out;
        }
        PathCommand cmd;
        cmd.op = op;
        for (int k = 0; k < n; ++k) {
            if (!next(tok)) return out;
            auto v = ParseNumber(tok, limit);
            if (!v) return out;
            cmd.args.push_back(*v);
        }
        out.push_back(std::move(cmd));
    }
    return out;
}

// Only operand points count: an arc adds only its end point (args 5 and 6), while Q and B add
// their control points, so the box may exceed the drawn curve. "M 0 0 L 10 5" gives Box{0, 0, 10,
// 5}; no points give nullopt.
std::optional<Box> PathBounds(const std::vector<PathCommand>& cmds) {
    bool any = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    auto add = [&](double x, double y) {
        // The first point seeds both corners, so the box never includes an origin it did not see.
        if (!any) {
            x1 = x2 = x;
            y1 = y2 = y;
            any = true;
        }
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    };
    for (const PathCommand& c : cmds) {
        if (c.op == 'A')
            add(c.args[5], c.args[6]);
        else
            for (size_t k = 0; k + 1 < c.args.size(); k += 2) add(c.args[k], c.args[k + 1]);
    }
    if (!any) return std::nullopt;
    return Box{x1, y1, x2 - x1, y2 - y1};
}

}  // namespace ofd
