// ICA_XMLNode over pugixml. Every caller-owned node (made by the factory or a parse) owns its own pugixml
// document; wrappers for children are made on demand and owned by their parent's wrapper, so a borrowed child
// pointer stays valid as long as its tree. Appending a caller-owned node copies its elements into the
// parent's document and re-points the appended wrappers at the copies, so pointers the caller kept still
// work.
#include <zaz20/ca_xml.h>

#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include <zaz20/ca_stream.h>

namespace {

// Largest XML text ParseXMLStream reads into memory.
constexpr int64_t kMaxXmlStreamBytes = int64_t{256} << 20;

// Returns the text after the last colon, so "a:b:c" gives "c", and a name without a colon comes
// back whole. Child lookups by name use it so that prefixes are ignored.
const char* LocalPart(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Plain text and CDATA sections both count as content. Comments and processing instructions do
// not.
bool IsText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// Collects pugixml's serialized output in memory so ToXMLString can return it as one string.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Wraps one pugixml element and shares ownership of its document through doc_, so the document
// lives as long as any wrapper of its tree does. Child wrappers are made lazily by Wrap and kept
// in wrappers_, keyed by pugixml's internal node pointer, so asking twice for the same child
// returns the same pointer. The list of element children is cached in elements_ and marked stale
// on every structural change made through this class.
class XmlNode final : public ICA_XMLNode {
public:
    // parent_ is null for a caller-owned root. A non-null parent owns this wrapper through its
    // wrappers_ map.
    XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node, XmlNode* parent)
        : doc_(std::move(doc)), node_(node), parent_(parent) {}

    CCA_String GetName() const override { return CCA_String(node_.name()); }
    CCA_String GetLocalName() const override { return CCA_String(LocalPart(node_.name())); }
    // Returns everything before the last colon, so "a:b:c" gives "a:b". An unprefixed name yields
    // an empty string.
    CCA_String GetPrefix() const override {
        const char* name = node_.name();
        const char* colon = std::strrchr(name, ':');
        return colon ? CCA_String(name, static_cast<int>(colon - name)) : CCA_String();
    }
    // A null or empty name is ignored and the old name stays.
    void SetName(const char* name) override {
        if (name && *name) node_.set_name(name);
    }

    // Joins only the direct text children, in order, so <p>ab<i>x</i>cd</p> gives "abcd". Text
    // inside child elements is not included.
    CCA_String GetContent() const override {
        std::string text;
        for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
            if (IsText(c)) text += c.value();
        return CCA_String(std::move(text));
    }
    // Removes every direct text child, taking next before each removal so the walk survives it.
    // The new text is then put first, ahead of any element children. Null or empty text just
    // clears the content.
    void SetContent(const char* text) override {
        for (pugi::xml_node c = node_.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (IsText(c)) node_.remove_child(c);
            c = next;
        }
        if (text && *text) node_.prepend_child(pugi::node_pcdata).set_value(text);
    }

    // A null name or a missing attribute yields def.
    CCA_String GetAttribute(const char* name, const char* def) const override {
        pugi::xml_attribute a = name ? node_.attribute(name) : pugi::xml_attribute();
        return a ? CCA_String(a.value()) : CCA_String(def);
    }
    bool HasAttribute(const char* name) const override { return name && node_.attribute(name); }
    // Overwrites the first attribute with that name if there is one, otherwise appends a new one
    // at the end. A null value is stored as an empty string.
    bool SetAttribute(const char* name, const char* value) override {
        if (!name || !*name) return false;
        pugi::xml_attribute a = node_.attribute(name);
        if (!a) a = node_.append_attribute(name);
        return a.set_value(value ? value : "");
    }
    bool RemoveAttribute(const char* name) override { return name && node_.remove_attribute(name); }
    // Walks the attribute list on every call, so counting is linear in the number of attributes.
    int GetAttributeCount() const override {
        int n = 0;
        for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute()) ++n;
        return n;
    }
    // An out-of-range index gives a null attribute, whose name and value read as empty strings in
    // pugixml, so both getters return empty.
    CCA_String GetAttributeName(int index) const override { return CCA_String(AttributeAt(index).name()); }
    CCA_String GetAttributeValue(int index) const override { return CCA_String(AttributeAt(index).value()); }

    // Only a caller-owned root, one with no parent, can be appended. A node already in a tree, or
    // this node or one of its ancestors, is refused with null.
    ICA_XMLNode* AppendChild(ICA_XMLNode* child) override {
        auto* c = dynamic_cast<XmlNode*>(child);
        if (!c || c->parent_) return nullptr;
        // Walking up from this node catches appending a node to itself or to its own descendant.
        for (const XmlNode* up = this; up; up = up->parent_)
            if (up == c) return nullptr;
        std::shared_ptr<pugi::xml_document> oldDoc = c->doc_;  // keeps the source alive while rebinding
        // append_copy deep-copies the subtree into this node's document. The original nodes in c's
        // document stay untouched until c is rebound.
        pugi::xml_node copy = node_.append_copy(c->node_);
        if (!copy) return nullptr;
        // After Rebind, c and its existing child wrappers point into this document. Releasing
        // oldDoc at scope end frees the old document once nothing else holds it.
        c->Rebind(doc_, copy);
        c->parent_ = this;
        // From here this wrapper owns c through a unique_ptr. The caller must no longer delete the
        // pointer it passed in, and the same pointer is returned as a borrowed child.
        wrappers_[copy.internal_object()].reset(c);
        elementsValid_ = false;
        return c;
    }
    // Appends a new empty element after the existing children and returns its wrapper, which this
    // node owns.
    ICA_XMLNode* AddChild(const char* name) override {
        if (!name || !*name) return nullptr;
        pugi::xml_node n = node_.append_child(name);
        elementsValid_ = false;
        return n ? Wrap(n) : nullptr;
    }
    // Counts element children only. Text, comments and other node kinds are skipped by Elements.
    int CountChildren() const override { return static_cast<int>(Elements().size()); }
    ICA_XMLNode* GetChild(int index) const override {
        const std::vector<pugi::xml_node>& e = Elements();
        return index >= 0 && static_cast<size_t>(index) < e.size() ? Wrap(e[static_cast<size_t>(index)])
                                                                   : nullptr;
    }
    // Compares local names on both sides, so "x:item" and "item" both find <y:item>. index picks
    // among the matches, e.g. index 1 returns the second matching element.
    ICA_XMLNode* GetChildByName(const char* name, int index) const override {
        if (!name || index < 0) return nullptr;
        const char* wanted = LocalPart(name);
        for (const pugi::xml_node& n : Elements())
            if (std::strcmp(LocalPart(n.name()), wanted) == 0 && index-- == 0) return Wrap(n);
        return nullptr;
    }
    // Erasing the wrapper destroys it and all wrappers below it, so any pointer returned earlier
    // for this child or its descendants becomes dangling.
    bool RemoveChild(int index) override {
        const std::vector<pugi::xml_node>& e = Elements();
        if (index < 0 || static_cast<size_t>(index) >= e.size()) return false;
        pugi::xml_node victim = e[static_cast<size_t>(index)];
        wrappers_.erase(victim.internal_object());
        node_.remove_child(victim);
        elementsValid_ = false;
        return true;
    }
    // Null for a caller-owned root.
    ICA_XMLNode* GetParent() const override { return parent_; }

    // The declaration names UTF-8 because the node is printed in UTF-8. With indent, each level
    // uses two spaces and the declaration ends with a newline.
    CCA_String ToXMLString(bool withDeclaration, bool indent) const override {
        StringWriter writer;
        if (withDeclaration)
            writer.out = indent ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        node_.print(writer, "  ", indent ? pugi::format_indent : pugi::format_raw, pugi::encoding_utf8);
        return CCA_String(std::move(writer.out));
    }

private:
    // Walks linearly to the index-th attribute. A negative or past-the-end index gives a null
    // attribute.
    pugi::xml_attribute AttributeAt(int index) const {
        pugi::xml_attribute a = node_.first_attribute();
        for (int i = 0; a && i < index; ++i) a = a.next_attribute();
        return index >= 0 ? a : pugi::xml_attribute();
    }
    // Rebuilt lazily when elementsValid_ is false. Every method here that adds, removes or rebinds
    // children clears that flag.
    const std::vector<pugi::xml_node>& Elements() const {
        if (!elementsValid_) {
            elements_.clear();
            for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element) elements_.push_back(c);
            elementsValid_ = true;
        }
        return elements_;
    }
    // pugixml's internal node pointer stays fixed while the node exists, so repeated lookups of
    // one child return the same wrapper.
    XmlNode* Wrap(const pugi::xml_node& n) const {
        std::unique_ptr<XmlNode>& slot = wrappers_[n.internal_object()];
        // const_cast is needed because Wrap is called from const accessors, yet the new child
        // keeps a non-const parent pointer.
        if (!slot) slot = std::make_unique<XmlNode>(doc_, n, const_cast<XmlNode*>(this));
        return slot.get();
    }
    // Points this wrapper and the wrappers below it at the same places in a copy of the subtree.
    void Rebind(const std::shared_ptr<pugi::xml_document>& doc, pugi::xml_node copy) {
        // A fresh map is built, keyed by the copy's nodes, because the old keys point into the
        // source document.
        std::unordered_map<pugi::xml_node_struct*, std::unique_ptr<XmlNode>> moved;
        pugi::xml_node from = node_.first_child(), to = copy.first_child();
        // append_copy keeps child order, so walking both child lists in step pairs each original
        // with its copy. Children that have no wrapper are skipped.
        for (; from && to; from = from.next_sibling(), to = to.next_sibling()) {
            auto it = wrappers_.find(from.internal_object());
            if (it == wrappers_.end()) continue;
            // Recurses before moving the wrapper, so a whole wrapped subtree is re-pointed
            // depth-first.
            it->second->Rebind(doc, to);
            moved[to.internal_object()] = std::move(it->second);
        }
        // Every key in wrappers_ is a child of node_, and each has a counterpart in the
        // same-shaped copy, so no wrapper is dropped here.
        wrappers_ = std::move(moved);
        doc_ = doc;
        node_ = copy;
        elementsValid_ = false;
    }

    // Shared by every wrapper of one tree. The last wrapper to go frees the document.
    std::shared_ptr<pugi::xml_document> doc_;
    pugi::xml_node node_;
    XmlNode* parent_;
    // Owns the child wrappers. Destroying a wrapper tears down its whole wrapped subtree
    // recursively.
    mutable std::unordered_map<pugi::xml_node_struct*, std::unique_ptr<XmlNode>> wrappers_;
    mutable std::vector<pugi::xml_node> elements_;
    mutable bool elementsValid_ = false;
};

}  // namespace

ICA_XMLNode::~ICA_XMLNode() = default;

// Each created node gets its own document. The caller owns the returned wrapper and can later hand
// it to AppendChild.
ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const char* name) {
    if (!name || !*name) return nullptr;
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node node = doc->append_child(name);
    return node ? new XmlNode(doc, node, nullptr) : nullptr;
}

namespace {

// Deepest element nesting a parsed document may have. Node wrappers own their children's wrappers, so a
// deeper tree would be torn down by recursion as deep as the document: such documents are refused whole.
constexpr int kMaxXmlDepth = 4096;

// Uses an iterative pre-order walk, so the check itself does not recurse. depth counts levels
// below root, and any node deeper than kMaxXmlDepth, text included, fails the whole document.
bool NestedTooDeep(pugi::xml_node root) {
    int depth = 0;
    for (pugi::xml_node n = root;;) {
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            if (++depth > kMaxXmlDepth) return true;
            continue;
        }
        // Climbs until it finds a node with a next sibling, dropping one depth level per step.
        // Reaching root ends the walk.
        while (n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == root) return false;
        n = n.next_sibling();
    }
}

}  // namespace

// A negative len means the text is NUL-terminated and its length comes from strlen.
ICA_XMLNode* CCA_XMLFactory::ParseXML(const char* text, int64_t len) {
    if (!text) return nullptr;
    size_t size = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    auto doc = std::make_shared<pugi::xml_document>();
    // DOCTYPE declarations are skipped, never expanded, so entity tricks cannot blow up memory.
    pugi::xml_parse_result result = doc->load_buffer(text, size, pugi::parse_default, pugi::encoding_utf8);
    // Returns null on a parse failure, with no detail of the error.
    if (!result) return nullptr;
    pugi::xml_node root;
    // Only element children count. Comments and declarations around the root are allowed, but a
    // second element is refused.
    for (pugi::xml_node c = doc->first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (root) return nullptr;  // a document has exactly one root element
        root = c;
    }
    // The returned root shares doc. Top-level nodes other than the root stay in the document but
    // cannot be reached through the wrapper.
    if (!root || NestedTooDeep(root)) return nullptr;
    return new XmlNode(doc, root, nullptr);
}

// Reads the whole stream from offset 0 in one block, at most kMaxXmlStreamBytes (256 MiB). A
// stream with a negative or too large size, or a failed read, yields null.
ICA_XMLNode* CCA_XMLFactory::ParseXMLStream(ICA_StreamReader* reader) {
    if (!reader) return nullptr;
    int64_t size = reader->GetSize();
    if (size < 0 || size > kMaxXmlStreamBytes) return nullptr;
    std::string text(static_cast<size_t>(size), '\0');
    if (!reader->ReadBlockAt(0, text.data(), text.size())) return nullptr;
    return ParseXML(text.data(), static_cast<int64_t>(text.size()));
}
