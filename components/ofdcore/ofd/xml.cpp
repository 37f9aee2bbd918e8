/*
 * Reads and edits OFD XML parts through pugixml, matching element and attribute names by their
 * local part so that any prefix matches. The readers locate a node or attribute, then return its
 * trimmed text or hand it to the util parsers, with an absent attribute giving nullopt or the
 * fallback. The writers create children under the parent's own prefix, replace text, set
 * attributes, and serialise with a UTF-8 declaration.
 */
#include "ofd/xml.h"

#include <cstring>
#include <sstream>

namespace ofd {

std::string_view LocalName(pugi::xml_node n) { return LocalStart(n.name()); }

bool Is(pugi::xml_node n, std::string_view local) {
    // Only element nodes match, so a text or comment node is never returned even if its name
    // compares equal.
    return n.type() == pugi::node_element && NameIs(LocalStart(n.name()), local);
}

pugi::xml_node Child(pugi::xml_node n, std::string_view local) {
    // Looks at direct children only, not deeper descendants, and returns the first match in
    // document order.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (Is(c, local)) return c;
    return {};
}

std::string Text(pugi::xml_node n) { return std::string(Trim(n.child_value())); }

std::string ChildText(pugi::xml_node n, std::string_view local) { return Text(Child(n, local)); }

pugi::xml_attribute Attr(pugi::xml_node n, std::string_view local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (NameIs(LocalStart(a.name()), local)) return a;
    return {};
}

std::string AttrText(pugi::xml_attribute a) { return std::string(Trim(a.value())); }
std::string_view AttrView(pugi::xml_attribute a) { return Trim(a.value()); }

std::optional<uint32_t> AttrId(pugi::xml_attribute a) {
    // An absent attribute yields nullopt without being parsed.
    if (!a) return std::nullopt;
    return ParseId(a.value());
}

std::optional<double> AttrNumber(pugi::xml_attribute a, double limit) {
    if (!a) return std::nullopt;
    return ParseNumber(a.value(), limit);
}

bool AttrBool(pugi::xml_attribute a, bool fallback) {
    if (!a) return fallback;
    return ParseBool(a.value(), fallback);
}

std::string AttrText(pugi::xml_node n, std::string_view local) { return AttrText(Attr(n, local)); }

std::optional<uint32_t> AttrId(pugi::xml_node n, std::string_view local) { return AttrId(Attr(n, local)); }

std::optional<double> AttrNumber(pugi::xml_node n, std::string_view local, double limit) {
    return AttrNumber(Attr(n, local), limit);
}

bool AttrBool(pugi::xml_node n, std::string_view local, bool fallback) {
    return AttrBool(Attr(n, local), fallback);
}

std::string PrefixOf(pugi::xml_node n) {
    std::string_view s(n.name());
    size_t colon = s.find(':');
    // The colon is kept: "ofd:Page" gives "ofd:", and an unprefixed name gives "".
    return colon == std::string_view::npos ? std::string() : std::string(s.substr(0, colon + 1));
}

pugi::xml_node AddChild(pugi::xml_node parent, std::string_view local, pugi::xml_node before) {
    // For example, parent "ofd:Page" with local "Area" gives "ofd:Area".
    std::string name = PrefixOf(parent) + std::string(local);
    // `before` is honoured only when it is a direct child of parent; otherwise the child is
    // appended at the end.
    if (before && before.parent() == parent) return parent.insert_child_before(name.c_str(), before);
    return parent.append_child(name.c_str());
}

void SetText(pugi::xml_node n, const std::string& text) {
    while (n.first_child()) n.remove_child(n.first_child());
    if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node SetChildText(pugi::xml_node parent, std::string_view local, const std::string& text) {
    pugi::xml_node c = Child(parent, local);
    if (!c) c = AddChild(parent, local);
    SetText(c, text);
    return c;
}

void SetAttr(pugi::xml_node n, std::string_view local, const std::string& value) {
    pugi::xml_attribute a = Attr(n, local);
    // A new attribute gets the bare local name, while an existing prefixed one keeps its prefix
    // and is overwritten.
    if (!a) a = n.append_attribute(std::string(local).c_str());
    a.set_value(value.c_str());
}

unsigned XmlParseFlags() {
    return pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
}

std::string XmlToString(pugi::xml_document& doc) {
    pugi::xml_node first = doc.first_child();
    if (!first || first.type() != pugi::node_declaration) {
        pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    } else if (pugi::xml_attribute enc = first.attribute("encoding")) {
        enc.set_value("UTF-8");  // the text below is written as UTF-8 whatever the source used
    }
    std::ostringstream os;
    // format_raw writes no indentation or line breaks.
    doc.save(os, "", pugi::format_raw, pugi::encoding_utf8);
    return os.str();
}

}  // namespace ofd
